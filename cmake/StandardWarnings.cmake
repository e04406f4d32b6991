# SPDX-License-Identifier: GPL-3.0-or-later
# One target carries the language standard, the warnings and the sanitizer switches;
# every library and executable of the project links it.
add_library(korvane_standard INTERFACE)
target_compile_features(korvane_standard INTERFACE cxx_std_20)
target_compile_options(korvane_standard INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough -Wcast-qual -Wmissing-declarations)
target_compile_definitions(korvane_standard INTERFACE _FILE_OFFSET_BITS=64 $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(KORVANE_WERROR)
  target_compile_options(korvane_standard INTERFACE -Werror)
endif()

if(KORVANE_SANITIZE STREQUAL "address")
  target_compile_options(korvane_standard INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                         -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
  target_link_options(korvane_standard INTERFACE -fsanitize=address,undefined)
elseif(KORVANE_SANITIZE STREQUAL "thread")
  target_compile_options(korvane_standard INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(korvane_standard INTERFACE -fsanitize=thread)
elseif(NOT KORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KORVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()
