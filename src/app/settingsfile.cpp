#include "app/settingsfile.h"

#include "app/pageinput.h"
#include "devicedata/datamanager.h"
#include "foundation/files.h"
#include "foundation/statusmessages.h"
#include "foundation/workers.h"

namespace velt {

bool sendsettingsfile(const std::string& name, std::string_view text) {
    const std::string folder = currentdevicefolder();
    if (folder.empty()) {
        statusmessages().add("|Kein Gerät geöffnet.|");
        return false;
    }
    const std::string path = folder + "/" + name;
    if (!savefile(path, text)) {
        statusmessages().add("|Fehler|: %s", shown(name).c_str());
        return false;
    }
    workers::ftp().post("sendfile", {path});
    return true;
}

std::vector<std::string> textlines(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(pos, end - pos);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        out.emplace_back(l);
        pos = end + 1;
    }
    return out;
}

}  // namespace velt
