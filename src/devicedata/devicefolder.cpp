#include "devicedata/devicefolder.h"

#include <algorithm>
#include <string_view>

#include "devicedata/devicefiles.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "platform/fs.h"

namespace velt {

namespace {

const logmodule log_{"data"};

constexpr char regsfile[] = "regs";
constexpr char namefile[] = "devname.txt";
constexpr char bottlefile[] = "bottlelog";
constexpr char progstartfile[] = "progstartpar";
constexpr char lastupdatedfile[] = "lastupdated";

std::string path(const devicerecord& dev, const std::string& file) { return dev.folder + "/" + file; }

// A missing file reads as empty.
std::string readbytes(const std::string& file) {
    if (!fileexists(file)) return {};
    auto data = loadfile(file);
    return data ? std::move(*data) : std::string();
}

std::span<const uint8_t> bytesof(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool save(const std::string& file, std::string_view bytes) {
    if (savefile(file, bytes)) return true;
    log_("error saving %s", file.c_str());
    return false;
}

bool save(const std::string& file, const std::vector<uint8_t>& bytes) {
    return save(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string dayfilepath(const devicerecord& dev, const dayrecord& d) {
    return path(dev, dayfilename(d.day, d.month, d.year));
}

void loadday(devicerecord& dev, dayrecord& d) {
    const auto bytes = readbytes(dayfilepath(dev, d));
    d.entries = decodedayfile(bytesof(bytes));
    dev.loadedlogentries += static_cast<uint32_t>(d.entries.size());
    d.loaded = true;
    d.changed = false;
}

void addarea(devicerecord& dev, std::span<const uint8_t> area) {
    for (size_t at = 0; at + logrecordsize <= area.size(); at += logrecordsize)
        if (const auto e = parselogrecord(area.subspan(at, logrecordsize))) adddeviceevent(dev, *e);
}

}  // namespace

std::string serialforfolder(const std::string& serial) {
    std::string out;
    for (char c : serial) {
        if (out.size() >= maxserialchars) break;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '@';
        out.push_back(keep ? c : '_');
    }
    return out;
}

std::string devicefolderpath(const std::string& appdatadir, const std::string& serial) {
    return appdatadir + "/dev_" + serialforfolder(serial);
}

openresult opendevicefolder(devicerecord& dev, const std::string& appdatadir, const std::string& serial) {
    dev.reset();
    dev.serial = serialforfolder(serial);
    dev.folder = devicefolderpath(appdatadir, serial);
    openresult res;
    if (!platform::isdirectory(dev.folder)) {
        res.ok = platform::makedir(dev.folder);
        if (!res.ok) log_("error creating %s", dev.folder.c_str());
        res.created = res.ok;
        return res;
    }
    res.ok = true;
    const auto regs = readbytes(path(dev, regsfile));
    dev.setregisterbytes(bytesof(regs).data(), regs.size());

    if (const auto entries = platform::listdir(dev.folder)) {
        for (const auto& entry : *entries) {
            int day = 0, month = 0, year = 0;
            if (entry.isdir || entry.name.size() != 12 || entry.name.compare(0, 4, "log_") != 0 ||
                !parsedayfilename(entry.name, day, month, year))
                continue;
            dayrecord& d = dev.findorcreateday(day, month, year);
            loadday(dev, d);
        }
    }
    // A day file without a whole event is no day of the list.
    dev.days.erase(std::remove_if(dev.days.begin(), dev.days.end(), [](const dayrecord& d) { return d.entries.empty(); }),
                   dev.days.end());

    dev.loadedbottleentries = decodebottlelog(readfoldertext(dev, bottlefile), dev.bottles);
    dev.loadedprogstarts = decodeprogstartpar(readfoldertext(dev, progstartfile), dev.progstarts);

    dev.name = dev.registername();
    if (dev.name.empty())
        dev.name = readfoldertext(dev, namefile).substr(0, maxdevicenamechars);  // no registers saved yet
    else
        savedevicename(dev);

    dev.sortdays();
    for (dayrecord& d : dev.days) d.changed = true;  // sort the events of every day once
    dev.sortchangedevents();
    for (dayrecord& d : dev.days) d.changed = false;
    return res;
}

bool adddeviceevent(devicerecord& dev, const datedlogentry& e) {
    dayrecord& d = dev.findorcreateday(e.day, e.month, e.year);
    if (!d.loaded) loadday(dev, d);
    return dev.addevent(d, e.entry);
}

std::vector<calendardate> savechangeddays(devicerecord& dev) {
    dev.sortdays();
    dev.sortchangedevents();
    std::vector<calendardate> saved;
    for (dayrecord& d : dev.days) {
        if (!d.changed) continue;
        d.changed = false;
        const std::string file = dayfilepath(dev, d);
        if (!d.entries.empty()) {
            if (!save(file, encodedayfile(d.entries))) {
                d.changed = true;  // try again with the next save
                continue;
            }
        } else {
            if (fileexists(file)) deletefile(file);
        }
        saved.push_back({d.year, d.month, d.day});
    }
    const size_t before = dev.days.size();
    dev.days.erase(std::remove_if(dev.days.begin(), dev.days.end(),
                                  [](const dayrecord& d) { return d.entries.empty() && !d.changed; }),
                   dev.days.end());
    if (dev.days.size() != before) dev.sortdays();  // rebuilds the index
    return saved;
}

mergeresult mergedeviceread(devicerecord& dev, const deviceread& read, const std::string& lastupdated) {
    mergeresult res;
    dev.setregisterbytes(read.registers.data(), read.registers.size());
    saveregisters(dev);
    dev.name = dev.registername();
    savedevicename(dev);

    const uint32_t before = dev.newftpentries;
    addarea(dev, read.logarea1.first(std::min(read.logarea1.size(), logarea1bytes)));
    addarea(dev, read.logarea2.first(std::min(read.logarea2.size(), logarea2bytes)));
    res.newentries = dev.newftpentries - before;
    res.dayfileswritten = static_cast<uint32_t>(savechangeddays(dev).size());

    for (size_t b = 0; b < bottleblocks; ++b) {
        const size_t at = b * bottleblocksize;
        if (at + bottleblocksize > read.bottlearea.size()) break;
        if (const auto e = parsebottleblock(read.bottlearea.subspan(at, bottleblocksize))) dev.mergebottle(*e);
    }
    dev.sortbottlesnewestfirst();
    for (size_t p = 0; p < progstartblocks; ++p) {
        const size_t at = progstartareaoffset + p * progstartblocksize;
        if (at + progstartblocksize > read.bottlearea.size()) break;
        if (const auto e = parseprogstartblock(read.bottlearea.subspan(at, progstartblocksize))) dev.mergeprogstart(*e);
    }
    savebottlelog(dev);
    saveprogstartpar(dev);
    save(path(dev, lastupdatedfile), lastupdated);
    return res;
}

bool saveregisters(const devicerecord& dev) { return save(path(dev, regsfile), dev.registerbytes()); }
bool savedevicename(const devicerecord& dev) { return save(path(dev, namefile), dev.name); }
bool savebottlelog(const devicerecord& dev) { return save(path(dev, bottlefile), encodebottlelog(dev.bottles)); }
bool saveprogstartpar(const devicerecord& dev) {
    return save(path(dev, progstartfile), encodeprogstartpar(dev.progstarts));
}

void setdevicename(devicerecord& dev, const std::string& name) {
    dev.name = name.substr(0, maxdevicenamechars);
    savedevicename(dev);
    dev.setregistername(dev.name);
    saveregisters(dev);
}

std::string readfoldertext(const devicerecord& dev, const std::string& file) { return readbytes(path(dev, file)); }

}  // namespace velt
