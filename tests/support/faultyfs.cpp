// A filesystem for the save's tests: every call goes through to a backing
// folder, except those the control file names, which fail, wait or stall as
// a slow, broken or unanswering disk or network share does.
//
//   faultyfs BACKING CONTROL MOUNTPOINT [fuse options]
//
// CONTROL holds lines "<call> <what>", read afresh at each call, so a test
// changes the faults while the filesystem runs:
//   read eio        the call fails with EIO
//   fsync delay 300 it answers after 300 ms
//   open stall      it does not answer while the line is there, and
//                   CONTROL.stalled is made once it waits, naming the
//                   calling thread
//   getattr stall 42  the same, for the calls of thread 42 alone
// Calls: open (and create), getattr, read, write, flush, fsync, getxattr.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <climits>
#include <cstdint>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

static const char *g_backing;
static const char *g_control;

// What the control file says of `call`: 0 nothing, 'e' fail, 'd' delay (ms
// in *ms), 's' stall.
static int faultOf(const char *call, long *ms)
{
    FILE *f = fopen(g_control, "r");
    if (f == nullptr)
        return 0;
    char line[128];
    int what = 0;
    while (fgets(line, sizeof line, f) != nullptr) {
        char name[32], action[32];
        long value = 0;
        const int n = sscanf(line, "%31s %31s %ld", name, action, &value);
        if (n < 2 || strcmp(name, call) != 0)
            continue;
        // "<call> stall <pid>": only that process's calls stall.
        if (n == 3 && strcmp(action, "stall") == 0 && value != static_cast<long>(fuse_get_context()->pid))
            continue;
        if (strcmp(action, "eio") == 0)
            what = 'e';
        else if (strcmp(action, "stall") == 0)
            what = 's';
        else if (strcmp(action, "delay") == 0 && n == 3) {
            what = 'd';
            *ms = value;
        }
    }
    fclose(f);
    return what;
}

static void sleepMs(long ms)
{
    const struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// 0 to go on with the call, or the error to answer with. A stall that ends
// gives way to whatever the control file says then.
static int fault(const char *call)
{
    bool told = false;
    for (;;) {
        long ms = 0;
        switch (faultOf(call, &ms)) {
        case 'e':
            return -EIO;
        case 'd':
            sleepMs(ms);
            return 0;
        case 's':
            if (!told) {
                // The test learns that a call now waits, and whose (the
                // thread's id): CONTROL.stalled.
                char stalled[PATH_MAX];
                snprintf(stalled, sizeof stalled, "%s.stalled", g_control);
                char caller[32];
                const int length = snprintf(caller, sizeof caller, "%ld\n", static_cast<long>(fuse_get_context()->pid));
                const int fd = open(stalled, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    (void)!write(fd, caller, static_cast<size_t>(length));
                    close(fd);
                }
                told = true;
            }
            sleepMs(10);
            continue;
        default:
            return 0;
        }
    }
}

static void backed(char out[PATH_MAX], const char *path)
{
    snprintf(out, PATH_MAX, "%s%s", g_backing, path);
}

#define BACKED(name, path) \
    char name[PATH_MAX];   \
    backed(name, path)

static int ret(int r)
{
    return r < 0 ? -errno : r;
}

static void *fsInit(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    cfg->use_ino = 1;
    // Every size and name is asked for afresh: the tests change the backing
    // folder behind the kernel's back.
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    return nullptr;
}

static int fsGetattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    const int f = fault("getattr");
    if (f != 0)
        return f;
    if (fi != nullptr)
        return ret(fstat(static_cast<int>(fi->fh), st));
    BACKED(p, path);
    return ret(lstat(p, st));
}

static int fsReadlink(const char *path, char *buf, size_t size)
{
    BACKED(p, path);
    const ssize_t n = readlink(p, buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int fsMknod(const char *path, mode_t mode, dev_t rdev)
{
    BACKED(p, path);
    return ret(S_ISFIFO(mode) ? mkfifo(p, mode) : mknod(p, mode, rdev));
}

static int fsMkdir(const char *path, mode_t mode)
{
    BACKED(p, path);
    return ret(mkdir(p, mode));
}

static int fsUnlink(const char *path)
{
    BACKED(p, path);
    return ret(unlink(p));
}

static int fsRmdir(const char *path)
{
    BACKED(p, path);
    return ret(rmdir(p));
}

static int fsSymlink(const char *target, const char *path)
{
    BACKED(p, path);
    return ret(symlink(target, p));
}

static int fsRename(const char *from, const char *to, unsigned int flags)
{
    if (flags != 0)
        return -EINVAL;
    BACKED(a, from);
    BACKED(b, to);
    return ret(rename(a, b));
}

static int fsChmod(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    if (fi != nullptr)
        return ret(fchmod(static_cast<int>(fi->fh), mode));
    BACKED(p, path);
    return ret(chmod(p, mode));
}

static int fsChown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi)
{
    if (fi != nullptr)
        return ret(fchown(static_cast<int>(fi->fh), uid, gid));
    BACKED(p, path);
    return ret(lchown(p, uid, gid));
}

static int fsTruncate(const char *path, off_t size, struct fuse_file_info *fi)
{
    if (fi != nullptr)
        return ret(ftruncate(static_cast<int>(fi->fh), size));
    BACKED(p, path);
    return ret(truncate(p, size));
}

static int fsUtimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi)
{
    if (fi != nullptr)
        return ret(futimens(static_cast<int>(fi->fh), tv));
    BACKED(p, path);
    return ret(utimensat(AT_FDCWD, p, tv, AT_SYMLINK_NOFOLLOW));
}

static int fsOpen(const char *path, struct fuse_file_info *fi)
{
    const int f = fault("open");
    if (f != 0)
        return f;
    BACKED(p, path);
    const int fd = open(p, fi->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    // No page cache: every read and write is a call that a fault can reach,
    // and no call waits on a page that a stalled one holds.
    fi->direct_io = 1;
    return 0;
}

static int fsCreate(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    const int f = fault("open");
    if (f != 0)
        return f;
    BACKED(p, path);
    const int fd = open(p, fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    // No page cache: every read and write is a call that a fault can reach,
    // and no call waits on a page that a stalled one holds.
    fi->direct_io = 1;
    return 0;
}

static int fsRead(const char *path, char *buf, size_t size, off_t at, struct fuse_file_info *fi)
{
    (void)path;
    const int f = fault("read");
    if (f != 0)
        return f;
    const ssize_t n = pread(static_cast<int>(fi->fh), buf, size, at);
    return n < 0 ? -errno : static_cast<int>(n);
}

static int fsWrite(const char *path, const char *buf, size_t size, off_t at, struct fuse_file_info *fi)
{
    (void)path;
    const int f = fault("write");
    if (f != 0)
        return f;
    // A file opened to append gets the bytes at its end, wherever the
    // kernel thought that was.
    const ssize_t n = pwrite(static_cast<int>(fi->fh), buf, size, at);
    return n < 0 ? -errno : static_cast<int>(n);
}

static int fsStatfs(const char *path, struct statvfs *st)
{
    BACKED(p, path);
    return ret(statvfs(p, st));
}

static int fsFlush(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    (void)fi;
    return fault("flush");
}

static int fsRelease(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close(static_cast<int>(fi->fh));
    return 0;
}

static int fsFsync(const char *path, int datasync, struct fuse_file_info *fi)
{
    (void)path;
    const int f = fault("fsync");
    if (f != 0)
        return f;
    return ret(datasync ? fdatasync(static_cast<int>(fi->fh)) : fsync(static_cast<int>(fi->fh)));
}

static int fsSetxattr(const char *path, const char *name, const char *value, size_t size, int flags)
{
    BACKED(p, path);
    return ret(lsetxattr(p, name, value, size, flags));
}

static int fsGetxattr(const char *path, const char *name, char *value, size_t size)
{
    const int f = fault("getxattr");
    if (f != 0)
        return f;
    BACKED(p, path);
    const ssize_t n = lgetxattr(p, name, value, size);
    return n < 0 ? -errno : static_cast<int>(n);
}

static int fsListxattr(const char *path, char *list, size_t size)
{
    BACKED(p, path);
    const ssize_t n = llistxattr(p, list, size);
    return n < 0 ? -errno : static_cast<int>(n);
}

static int fsRemovexattr(const char *path, const char *name)
{
    BACKED(p, path);
    return ret(lremovexattr(p, name));
}

static int fsReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t at, struct fuse_file_info *fi,
                     enum fuse_readdir_flags flags)
{
    (void)at;
    (void)fi;
    (void)flags;
    BACKED(p, path);
    DIR *dir = opendir(p);
    if (dir == nullptr)
        return -errno;
    struct dirent *e;
    while ((e = readdir(dir)) != nullptr) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(e->d_type << 12);
        if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    closedir(dir);
    return 0;
}

static fuse_operations operations()
{
    fuse_operations ops{};
    ops.getattr = fsGetattr;
    ops.readlink = fsReadlink;
    ops.mknod = fsMknod;
    ops.mkdir = fsMkdir;
    ops.unlink = fsUnlink;
    ops.rmdir = fsRmdir;
    ops.symlink = fsSymlink;
    ops.rename = fsRename;
    ops.chmod = fsChmod;
    ops.chown = fsChown;
    ops.truncate = fsTruncate;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.write = fsWrite;
    ops.statfs = fsStatfs;
    ops.flush = fsFlush;
    ops.release = fsRelease;
    ops.fsync = fsFsync;
    ops.setxattr = fsSetxattr;
    ops.getxattr = fsGetxattr;
    ops.listxattr = fsListxattr;
    ops.removexattr = fsRemovexattr;
    ops.readdir = fsReaddir;
    ops.init = fsInit;
    ops.create = fsCreate;
    ops.utimens = fsUtimens;
    return ops;
}

int main(int argc, char *argv[])
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s BACKING CONTROL MOUNTPOINT [fuse options]\n", argv[0]);
        return 2;
    }
    g_backing = realpath(argv[1], nullptr);
    g_control = realpath(argv[2], nullptr);
    if (g_backing == nullptr || g_control == nullptr) {
        perror("faultyfs");
        return 2;
    }
    // fuse_main sees: the program, the mount point and the options.
    argv[2] = argv[0];
    const fuse_operations ops = operations();
    return fuse_main(argc - 2, argv + 2, &ops, nullptr);
}
