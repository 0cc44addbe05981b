/*
 * Wraps the platform's file calls for the rest of the program. Saves and new folders pass through
 * counted(), which reports a full disk or read-only folder before the result goes back to the
 * caller. Copies are built from the load and the save here, so a copy holds the whole file in
 * memory and replaces its target as a save does. Folder checks share one locked set of known
 * paths, and searches list a folder, filter it by wildcard and sort what is left.
 */
#include "foundation/files.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <new>
#include <set>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/outcomes.h"
#include "foundation/text.h"
#include "platform/fs.h"

namespace velt {

namespace {

const logmodule log_ {"main"};

constexpr size_t copychunk = 655360;
constexpr size_t maxremembereddirs = 10000;
constexpr size_t maxfindresults = 99999;

struct dirmemory {
    std::mutex m;
    std::set<std::string> paths;
};

// Built on first use, which C++ makes thread-safe, so callers need no set-up order.
dirmemory& dirs() {
    static dirmemory d;
    return d;
}

std::string normalized(std::string p) {
    replacechar(p, '\\', '/');
    return p;
}

// Faults the user can act on are counted, so that whoever waits on a save can name them.
saveresult counted(saveresult r) {
    if (r.fault == writefault::diskfull) outcomes().report(outcome::diskfull);
    if (r.fault == writefault::readonly) outcomes().report(outcome::readonlyfolder);
    return r;
}

}  // namespace

bool fileexists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // On Linux a stream can open a directory for reading, so a good stream alone does not prove a
    // file.
    return f.good() && !platform::isdirectory(path);
}

int64_t filesize(const std::string& path) {
    // Opening at the end makes the read position equal to the size.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f.good() || platform::isdirectory(path)) return -1;
    return static_cast<int64_t>(f.tellg());
}

bool loadfile_tomem(const std::string& path, std::string& out, size_t maxbytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f.good() || platform::isdirectory(path)) return false;
    out.clear();
    char buf[65536];
    try {
        while (f) {
            size_t want = sizeof buf;
            // The size never passes maxbytes, so the subtraction cannot wrap. With 100000 the
            // reads ask for 65536 and 34464 bytes, then for 0, which ends the loop.
            if (maxbytes && maxbytes - out.size() < want) want = maxbytes - out.size();
            if (want == 0) break;
            f.read(buf, static_cast<std::streamsize>(want));
            out.append(buf, static_cast<size_t>(f.gcount()));
        }
    } catch (const std::bad_alloc&) {
        reportallocfailure(out.size() + sizeof buf, true);
        // The swap gives the memory back; clear() may keep the capacity.
        std::string().swap(out);
        return false;
    }
    return true;
}

std::optional<std::string> loadfile(const std::string& path) {
    std::string out;
    if (!loadfile_tomem(path, out)) {
        log_("error loading %s", path.c_str());
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> loadtextfile(const std::string& path) { return loadfile(path); }

saveresult savefile(const std::string& path, std::string_view bytes, filemode mode) {
    return counted(platform::writefileatomic(path, bytes, mode));
}

saveresult saveprivatefile(const std::string& path, std::string_view bytes) {
    return savefile(path, bytes, filemode::owneronly);
}

std::vector<saveresult> savefiles(const std::vector<platform::filewrite>& files) {
    std::vector<saveresult> res = platform::writefilesatomic(files);
    // Each failed file counts by itself, so two files that meet a full disk make two reports.
    for (const saveresult& r : res) counted(r);
    return res;
}

saveresult makefolder(const std::string& path, filemode mode) { return counted(platform::makedir(path, mode)); }

const char* writefaultnote(writefault fault) {
    switch (fault) {
        case writefault::diskfull:
            return ": |Kein Platz mehr auf dem Datenträger|";
        case writefault::readonly:
            return ": |Ordner schreibgeschützt|";
        default:
            return "";
    }
}

uint32_t filetimeminutes(const std::string& path) {
    auto t = platform::filemodtime(path);
    if (!t) {
        log_("could not get file datetime for %s", path.c_str());
        return 0;
    }
    return minutesofdaytime(*t);
}

saveresult copyfile(const std::string& from, const std::string& to, bool silent, filemode mode) {
    if (iequals(normalized(from), normalized(to))) {
        log_("copyfile: same file %s", from.c_str());
        return {};
    }
    uint32_t t0 = msnow();
    std::string bytes;
    // The size is tested first because the load would cut a larger file at maxcopybytes and still
    // return true. A missing source has size -1, passes that test and fails in the load.
    if (platform::isdirectory(from) || filesize(from) > static_cast<int64_t>(maxcopybytes) ||
        !loadfile_tomem(from, bytes, maxcopybytes)) {
        log_("copyfile: could not open source %s", from.c_str());
        return {writefault::other};
    }
    const saveresult res = savefile(to, bytes, mode);
    if (!res) {
        log_("copyfile: could not open destination %s", to.c_str());
        return res;
    }
    if (!silent)
        log_("copyfile %ums %u bytes %s=>%s", msnow() - t0, static_cast<unsigned>(bytes.size()), from.c_str(), to.c_str());
    return res;
}

bool checkdir(const std::string& path, filemode mode) {
    std::string p = normalized(path);
    dirmemory& d = dirs();
    {
        std::lock_guard<std::mutex> g(d.m);
        // Answered without a look at the disk, which is why a folder about to be deleted must be
        // forgotten first.
        if (d.paths.count(p)) return true;
    }
    if (!platform::isdirectory(p)) {
        log_("create %s", p.c_str());
        // The lock is not held here, so another thread may make the folder first. makefolder then
        // fails, and the second look turns that into success.
        if (!makefolder(p, mode) && !platform::isdirectory(p)) return false;
    }
    std::lock_guard<std::mutex> g(d.m);
    // Once the set is full, new paths still work but are checked on disk at each call.
    if (d.paths.size() < maxremembereddirs) d.paths.insert(p);
    return true;
}

void forgetdir(const std::string& path) {
    dirmemory& d = dirs();
    std::lock_guard<std::mutex> g(d.m);
    // Normalized as in checkdir, so "a\b" and "a/b" are the same entry.
    d.paths.erase(normalized(path));
}

bool deletefile(const std::string& path) { return platform::removefile(path); }

bool wildcardmatch(std::string_view p, std::string_view n) {
    if (p == "*.*" || p == "*") return true;
    // Iterative matcher with backtracking on the last '*'.
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    // Only A to Z are folded; other bytes, such as those of UTF-8 umlauts, must match exactly.
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || low(p[pi]) == low(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            // The star first matches nothing; mark keeps the place in the name from which it can
            // grow.
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the rest of the pattern is
            // tried again. For "*ab" and "aab" the first try fails at the second 'a', mark becomes
            // 1 and "ab" then matches.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // "name.*" also matches "name" as on Windows.
    if (pi + 2 == p.size() && p[pi] == '.' && p[pi + 1] == '*') return true;
    return pi == p.size();
}

std::vector<std::string> findfile(const std::string& pattern, findkind kind, bool descending) {
    std::string pat = normalized(pattern);
    std::vector<std::string> out;
    if (pat == "/*" && kind == findkind::directories) {
        out = platform::rootfolders();
        return out;
    }
    size_t slash = pat.rfind('/');
    // A pattern without a slash searches the current folder and gives "./name".
    std::string dir = slash == std::string::npos ? "." : pat.substr(0, slash);
    std::string wild = slash == std::string::npos ? pat : pat.substr(slash + 1);
    // For "/x*" dir is empty: the root is listed, and the results still come out as "/name"
    // because dir itself stays empty.
    auto entries = platform::listdir(dir.empty() ? "/" : dir);
    if (!entries) {
        log_("error %s", pattern.c_str());
        return out;
    }
    for (const platform::direntry& e : *entries) {
        // The limit applies before sorting, so the names kept are the first ones listed, not the
        // first in order.
        if (out.size() >= maxfindresults) break;
        if ((kind == findkind::directories) != e.isdir) continue;
        // Leaves out "." and ".." and also other folders whose name ends in a dot.
        if (kind == findkind::directories && endswith(e.name, ".")) continue;
        if (!wildcardmatch(wild, e.name)) continue;
        out.push_back(dir + "/" + e.name);
    }
    std::sort(out.begin(), out.end(), [descending](const std::string& a, const std::string& b) {
        std::string la = lowercopy(a), lb = lowercopy(b);
        return descending ? lb < la : la < lb;
    });
    return out;
}

std::optional<std::string> fileiterator::next(const std::string& pattern, findkind kind, bool descending) {
    // The list is a snapshot: files made later do not show up, and after the last name the same
    // arguments keep giving nullopt.
    if (!started_ || pattern != pattern_ || kind != kind_ || descending != descending_) {
        pattern_ = pattern;
        kind_ = kind;
        descending_ = descending;
        started_ = true;
        list_ = findfile(pattern, kind, descending);
        pos_ = 0;
    }
    if (pos_ >= list_.size()) return std::nullopt;
    return list_[pos_++];
}

}  // namespace velt
