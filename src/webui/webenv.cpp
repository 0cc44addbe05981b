/*
 * Gives the web UI its process values and file operations, mostly by handing each call straight to
 * the runtime, so no state is kept here: the running flag and the in-memory store are shared with
 * the rest of the process. The listings do work of their own: they check what the wildcard search
 * found, cut full paths down to names where names are wanted, and build the jump list of the
 * folder chooser.
 */
#include "webui/webenv.h"

#include <algorithm>

#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/memfile.h"
#include "foundation/text.h"
#include "platform/fs.h"

namespace velt {

std::string webappdatadir() { return appdatadir(); }
std::string webbindir() { return bindir(); }
std::string webprofiledir() { return profiledir(); }
uint32_t webmsnow() { return msnow(); }
uint32_t webminutesnow() { return clocknow().minutessincedayone; }
int64_t webunixseconds() { return int64_t(clocknow().now); }
bool webrunning() { return running; }
void webstopprogram() { running = false; }

std::optional<std::string> loadwebfile(const std::string& path) {
    // A missing file is answered with nothing before any read is tried.
    if (!fileexists(path)) return std::nullopt;
    return loadfile(path);
}
bool savewebfile(const std::string& path, std::string_view bytes) { return static_cast<bool>(savefile(path, bytes)); }
bool webfileexists(const std::string& path) { return fileexists(path); }
bool deletewebfile(const std::string& path) { return deletefile(path); }

std::vector<std::string> findwebfiles(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> out;
    for (std::string& p : findfile(folder + "/" + prefix + "*" + suffix, findkind::files)) {
        std::string name = p.substr(p.rfind('/') + 1);
        // The size test keeps prefix and suffix from sharing characters: with "ab" and "bc", the
        // name "abc" (3 < 4) is dropped. It also keeps name.size() - suffix.size() from wrapping
        // below zero.
        if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::string> webdirectories(const std::string& folder) {
    std::vector<std::string> out;
    std::string pattern = folder == "/" ? std::string("/*") : folder + "/*";
    for (const std::string& p : findfile(pattern, findkind::directories)) out.push_back(p.substr(p.rfind('/') + 1));
    return out;
}

std::vector<webplace> webplaces() {
    static constexpr const char* mountbases[] = {"/media/", "/run/media/", "/mnt/"};
    std::vector<webplace> out;
    for (const std::string& m : platform::mountpoints())
        for (const char* base : mountbases)
            if (startswith(m, base) && m.size() > std::string_view(base).size()) {
                out.push_back({"|Laufwerk| " + m.substr(m.rfind('/') + 1), m});
                break;
            }
    // Sorted before the fixed places are added, so the drives stay in front. The folder chooser
    // finds a clicked place by its position in this list, so the order must not depend on how the
    // system reports its mounts.
    std::sort(out.begin(), out.end(), [](const webplace& a, const webplace& b) { return a.path < b.path; });
    out.push_back({"|Persönlicher Ordner|", profiledir()});
    out.push_back({"/", "/"});
    for (const char* top : {"/media", "/mnt", "/run/media"})
        if (platform::isdirectory(top)) out.push_back({top, top});
    return out;
}

bool savewebmemfile(const std::string& name, std::string_view bytes, uint32_t lifetimems) {
    return memfiles().save(name, bytes, lifetimems);
}
std::shared_ptr<const std::string> webmemfile(const std::string& name) { return memfiles().data(name); }
void deletewebmemfile(const std::string& name) { memfiles().remove(name); }
void deletewebmemfiles(const std::string& prefix) { memfiles().delwildcard(prefix); }

}  // namespace velt
