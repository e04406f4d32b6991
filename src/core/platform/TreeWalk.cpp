// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TreeWalk.h"

#include <atomic>
#include <cerrno>
#include <utility>

namespace korvane {
namespace {

struct Frame {
    UniqueFd fd;  // closed while the frame is far from the innermost folder
    ItemId id;
    std::vector<std::string> names;
    std::size_t next = 0;
    std::size_t prefixLen = 0;  // length of the walk's path string before a child's name
    std::string name;           // this folder's own name in its parent
    bool failed = false;
};

// Gets back into `parent` from its child `child` after the parent's descriptor was closed.
// ".." is never a link, and the identity check catches a parent that was moved or replaced
// while the walk was below it.
Status reopenParent(Frame& parent, const Frame& child) {
    auto fd = openFolderAt(child.fd.get(), "..");
    if (!fd) return fd.error();
    auto id = itemOf(fd.value().get());
    if (!id) return id.error();
    if (id.value().ino != parent.id.ino || !onSameMount(id.value(), parent.id)) {
        return Error{ESTALE, "the folder was moved during the walk"};
    }
    parent.fd = std::move(fd.value());
    return {};
}

std::atomic<void (*)(const std::string&, void*)> gFolderEntered{nullptr};
std::atomic<void*> gFolderEnteredContext{nullptr};

}  // namespace

void setFolderEnteredHookForTesting(void (*hook)(const std::string& path, void* context), void* context) {
    gFolderEnteredContext = context;
    gFolderEntered = hook;
}

WalkEnd walkTree(UniqueFd start, const ItemId& startId, const std::string& prefix,
                 std::vector<std::string> names, TreeVisitor& visitor) {
    std::vector<Frame> stack;
    stack.push_back(Frame{std::move(start), startId, std::move(names), 0, prefix.size(), {}, false});
    std::string path = prefix;

    for (;;) {
        Frame& top = stack.back();
        if (top.next < top.names.size()) {
            // A copy: pushing a frame below may move the vector that holds this name.
            const std::string name = top.names[top.next++];
            path.resize(top.prefixLen);
            path += name;
            Visit v = visitor.visit(top.fd.get(), top.id, name, path);
            switch (v.kind) {
                case Visit::Kind::Done:
                    break;
                case Visit::Kind::Failed:
                    top.failed = true;
                    break;
                case Visit::Kind::Stop:
                    return WalkEnd::Stopped;
                case Visit::Kind::Descend:
                    path += '/';
                    stack.push_back(
                        Frame{std::move(v.folder), v.id, std::move(v.names), 0, path.size(), name, false});
                    if (stack.size() > kOpenFoldersPerWalk) {
                        stack[stack.size() - kOpenFoldersPerWalk - 1].fd.reset();
                    }
                    if (auto hook = gFolderEntered.load())
                        hook(path.substr(0, path.size() - 1), gFolderEnteredContext.load());
                    break;
            }
            continue;
        }

        if (stack.size() == 1) return top.failed ? WalkEnd::CompletedWithFailures : WalkEnd::Completed;

        Frame done = std::move(stack.back());
        stack.pop_back();
        Frame& parent = stack.back();
        if (!parent.fd) {
            if (Status s = reopenParent(parent, done); !s) {
                path.resize(parent.prefixLen);
                if (!path.empty() && path.back() == '/') path.pop_back();
                visitor.lostFolder(path, s.error());
                return WalkEnd::Stopped;
            }
        }
        done.fd.reset();
        path.resize(done.prefixLen - 1);  // drop the '/' that led into it: its own path
        switch (visitor.leave(parent.fd.get(), done.id, done.name, path, done.failed)) {
            case Visit::Kind::Stop:
                return WalkEnd::Stopped;
            case Visit::Kind::Failed:
                parent.failed = true;
                break;
            default:
                break;
        }
    }
}

Visit descendOnSameMount(int parentFd, const ItemId& parent, const std::string& name, const ItemId& item) {
    if (!onSameMount(item, parent)) return Visit::done();
    auto folder = openFolderAt(parentFd, name);
    if (!folder) return Visit::done();
    auto opened = itemOf(folder.value().get());
    if (!opened || !onSameMount(opened.value(), parent)) return Visit::done();
    auto names = namesIn(folder.value().get());
    if (!names) return Visit::done();
    return Visit::descend(std::move(folder.value()), opened.value(), std::move(names.value()));
}

}  // namespace korvane
