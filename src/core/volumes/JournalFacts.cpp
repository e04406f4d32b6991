// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/JournalFacts.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/UniqueFd.h"
#include "volumes/MountId.h"
#include "volumes/MountTable.h"

namespace korvane {
namespace {

std::uint32_t le32(const std::array<unsigned char, 1024>& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The kernel's name of a block device ("loop0", "sda1", "dm-0"), which jbd2 names its folder by.
std::optional<std::string> blockDeviceName(const JournalRoots& roots, unsigned major, unsigned minor) {
    const std::string link =
        roots.system.sys + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return std::nullopt;
    const std::string t(target, static_cast<std::size_t>(n));
    const auto slash = t.rfind('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

// Readable by root (or the disk group) only; the device is checked to be the mounted one.
std::optional<Ext4Superblock> superblockOf(const JournalRoots& roots, const MountEntry& mount) {
    std::string node = mount.source;
    if (node.rfind("/dev/", 0) == 0) node = roots.system.dev + node.substr(4);
    UniqueFd fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISBLK(st.st_mode) ||
        st.st_rdev != makedev(mount.major, mount.minor)) {
        return std::nullopt;
    }
    std::array<unsigned char, 1024> bytes{};
    if (::pread(fd.get(), bytes.data(), bytes.size(), 1024) != static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    return parseExt4Superblock(bytes);
}

// The geometry XFS_IOC_FSGEOMETRY answers with: the kernel's struct xfs_fsop_geom (version 5,
// kernels from 5.1). xfs's own headers come with xfslibs-dev, which nothing else here needs.
struct XfsGeometry {
    std::uint32_t blocksize, rtextsize, agblocks, agcount, logblocks, sectsize, inodesize, imaxpct;
    std::uint64_t datablocks, rtblocks, rtextents, logstart;
    unsigned char uuid[16];
    std::uint32_t sunit, swidth;
    std::int32_t version;
    std::uint32_t flags, logsectsize, rtsectsize, dirblocksize, logsunit, sick, checked;
    std::uint64_t reserved[17];
};
static_assert(sizeof(XfsGeometry) == 256);
// Older kernels know the same call only for the first 112 bytes (version 4).
constexpr unsigned long kXfsGeometry = _IOR('X', 126, XfsGeometry);
constexpr unsigned long kXfsGeometryV4 = _IOC(_IOC_READ, 'X', 124, 112);

// The log's size in bytes; 0 when the file system does not say.
std::int64_t xfsLogBytes(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return 0;
    XfsGeometry g{};
    if (::ioctl(fd.get(), kXfsGeometry, &g) != 0 && ::ioctl(fd.get(), kXfsGeometryV4, &g) != 0) return 0;
    return std::int64_t{g.logblocks} * g.blocksize;
}

void addXfsLog(JournalFacts& facts, const JournalRoots& roots, const MountEntry& mount,
               const std::string& path) {
    const auto name = blockDeviceName(roots, mount.major, mount.minor);
    if (!name) return;
    const std::string head = roots.xfs + "/" + *name + "/log/log_head_lsn";
    if (!readLogPosition(head)) return;
    facts.xfsLog = true;
    facts.logHead = head;
    facts.blockSize = 512;
    facts.blocks = xfsLogBytes(path) / facts.blockSize;
}

}  // namespace

std::optional<LogPosition> parseLogPosition(std::string_view text) {
    const std::string t(text);
    char* end = nullptr;
    const long long cycle = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != ':') return std::nullopt;
    const char* blockStart = end + 1;
    const long long block = std::strtoll(blockStart, &end, 10);
    if (end == blockStart || cycle < 0 || block < 0) return std::nullopt;
    return LogPosition{cycle, block};
}

std::optional<LogPosition> readLogPosition(const std::string& logHead) {
    const auto text = readText(logHead);
    return text ? parseLogPosition(*text) : std::nullopt;
}

std::optional<std::int64_t> maxTransactionBlocks(std::string_view infoText) {
    // "12 transactions (3 requested), each up to 5461 blocks"
    constexpr std::string_view key = "each up to ";
    const auto line = infoText.substr(0, infoText.find('\n'));
    const auto at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string rest(line.substr(at + key.size()));
    char* end = nullptr;
    const long long n = std::strtoll(rest.c_str(), &end, 10);
    if (end == rest.c_str() || n <= 0 || std::string_view(end).rfind(" blocks", 0) != 0) return std::nullopt;
    return n;
}

std::optional<Ext4Superblock> parseExt4Superblock(const std::array<unsigned char, 1024>& b) {
    constexpr std::uint16_t kMagic = 0xEF53;
    if ((b[0x38] | b[0x39] << 8) != kMagic) return std::nullopt;
    const std::uint32_t logBlockSize = le32(b, 0x18);
    if (logBlockSize > 6) return std::nullopt;  // 1 KiB to 64 KiB
    Ext4Superblock sb;
    sb.blockSize = std::int64_t{1024} << logBlockSize;
    sb.hasJournal = (le32(b, 0x5C) & 0x4) != 0;     // COMPAT_HAS_JOURNAL
    sb.inlineData = (le32(b, 0x60) & 0x8000) != 0;  // INCOMPAT_INLINE_DATA
    sb.journalInode = le32(b, 0xE0);
    // s_jnl_blocks keeps a copy of the journal inode's block map; its last two words are the
    // inode's size, high then low, when s_jnl_backup_type says the copy is there.
    constexpr unsigned char kBackupInodeBlocks = 1;
    if (sb.hasJournal && b[0xFD] == kBackupInodeBlocks) {
        constexpr std::size_t kJnlBlocks = 0x10C;
        sb.journalBytes =
            static_cast<std::int64_t>(std::uint64_t{le32(b, kJnlBlocks + std::size_t{15} * 4)} << 32 |
                                      le32(b, kJnlBlocks + std::size_t{16} * 4));
    }
    return sb;
}

Result<JournalFacts> journalOf(const std::string& path, const JournalRoots& roots) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Error::fromErrno("stat " + path);
    auto id = mountIdOfPath(path);
    if (!id) return id.error();
    auto table = readMountTable(roots.system.mountInfo);
    if (!table) return table.error();
    const MountEntry* mount = findMountById(table.value(), id.value());
    if (!mount) return Error{ENOENT, "no mount holds " + path};

    JournalFacts facts;
    facts.fsType = mount->fsType;
    facts.mountPoint = mount->mountPoint;
    facts.device = st.st_dev;
    if (facts.fsType == "xfs") {
        addXfsLog(facts, roots, *mount, path);
        return facts;
    }
    // An ext2 mount of a file system that has a journal does not write through it.
    if (facts.fsType != "ext3" && facts.fsType != "ext4") return facts;

    std::uint32_t journalInode = 8;
    if (const auto sb = superblockOf(roots, *mount)) {
        if (!sb->hasJournal) return facts;
        facts.jbd2 = true;
        facts.blockSize = sb->blockSize;
        if (sb->journalInode != 0) journalInode = sb->journalInode;
        if (sb->journalBytes > 0) {
            facts.blocks = sb->journalBytes / sb->blockSize;
            facts.sizeFrom = JournalSize::Superblock;
            return facts;
        }
    }
    // Without the superblock: jbd2's own statistics, readable by everyone, exist exactly for a
    // mounted file system that writes through a journal.
    const auto name = blockDeviceName(roots, mount->major, mount->minor);
    if (!name) return facts;
    const auto info = readText(roots.jbd2 + "/" + *name + "-" + std::to_string(journalInode) + "/info");
    if (!info) return facts;
    facts.jbd2 = true;
    if (const auto n = maxTransactionBlocks(*info)) {
        facts.blocks = journalBlocksFromMaxTransaction(*n);
        facts.sizeFrom = JournalSize::TransactionLimit;
    }
    // The journal's block is the file system's block.
    struct statvfs vfs {};
    if (facts.blockSize == 0 && ::statvfs(path.c_str(), &vfs) == 0)
        facts.blockSize = static_cast<std::int64_t>(vfs.f_bsize);
    return facts;
}

}  // namespace korvane
