#include "devicedata/devicefolder.h"

#include <algorithm>
#include <tuple>
#include <string_view>

#include "devicedata/devicefiles.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/filebatch.h"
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

// Files of one save, replaced together (see platform/filebatch.h).
class filebatch {
public:
    void add(std::string file, std::string bytes) { files_.push_back({std::move(file), std::move(bytes)}); }
    void add(std::string file, const std::vector<uint8_t>& bytes) {
        add(std::move(file), std::string(bytes.begin(), bytes.end()));
    }
    // Writes everything; the result tells per added file (in order) whether it was replaced.
    std::vector<bool> commit() {
        std::vector<bool> ok = platform::writefilesatomic(files_);
        for (size_t i = 0; i < ok.size(); ++i)
            if (!ok[i]) log_("error saving %s", files_[i].path.c_str());
        files_.clear();
        return ok;
    }

private:
    std::vector<platform::filewrite> files_;
};

std::string dayfilepath(const devicerecord& dev, const dayrecord& d) {
    return path(dev, dayfilename(d.day, d.month, d.year));
}

// buffer: reused across the days of one folder open. A missing file is an empty day.
void loadday(devicerecord& dev, dayrecord& d, std::string& buffer) {
    platform::readfile(dayfilepath(dev, d), buffer);
    d.entries = decodedayfile(bytesof(buffer));
    dev.loadedlogentries += static_cast<uint32_t>(d.entries.size());
    d.loaded = true;
    d.changed = false;
}

// Temporary files of writes that a kill interrupted: their targets are whole (old or new).
void removeleftovers(const std::string& folder) {
    const auto entries = platform::listdir(folder);
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (entry.isdir || !platform::isleftovertempfile(entry.name)) continue;
        log_("delete %s/%s", folder.c_str(), entry.name.c_str());
        platform::removefile(folder + "/" + entry.name);
    }
}

void addarea(devicerecord& dev, std::span<const uint8_t> area) {
    for (size_t at = 0; at + logrecordsize <= area.size(); at += logrecordsize)
        if (const auto e = parselogrecord(area.subspan(at, logrecordsize))) adddeviceevent(dev, *e);
}

}  // namespace

std::string serialforfolder(const std::string& serial) {
    return serialname(std::string_view(serial).substr(0, maxserialchars));
}

std::string devicefolderpath(const std::string& appdatadir, const std::string& serial) {
    return appdatadir + "/dev_" + serialforfolder(serial);
}

namespace {

// Reads an existing folder into the record (dev.folder set).
void loadfolder(devicerecord& dev) {
    removeleftovers(dev.folder);
    const auto regs = readbytes(path(dev, regsfile));
    dev.setregisterbytes(bytesof(regs).data(), regs.size());

    if (const auto entries = platform::listdir(dev.folder)) {
        std::string buffer;
        for (const auto& entry : *entries) {
            int day = 0, month = 0, year = 0;
            if (entry.isdir || entry.name.size() != 12 || entry.name.compare(0, 4, "log_") != 0 ||
                !parsedayfilename(entry.name, day, month, year))
                continue;
            dayrecord& d = dev.findorcreateday(day, month, year);
            loadday(dev, d, buffer);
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
}

bool newerthan(const std::string& a, const std::string& b) {
    const auto sa = platform::statfile(a), sb = platform::statfile(b);
    return sa && (!sb || sa->writtenns > sb->writtenns);
}

bool isdayfile(const std::string& name) {
    int day = 0, month = 0, year = 0;
    return name.size() == 12 && name.compare(0, 4, "log_") == 0 && parsedayfilename(name, day, month, year);
}

// Merges the folder `from` into the folder `to` (which exists) and removes `from` when every
// write succeeded; otherwise `from` stays for the next open.
bool mergefolder(const std::string& from, const std::string& to) {
    devicerecord target, old;
    target.folder = to;
    old.folder = from;
    loadfolder(target);
    loadfolder(old);
    for (const dayrecord& d : old.days)
        for (const logentry& e : d.entries) adddeviceevent(target, {d.day, d.month, d.year, e});
    for (const bottleentry& b : old.bottles) target.mergebottle(b);
    target.sortbottlesnewestfirst();
    for (const progstartentry& p : old.progstarts) target.mergeprogstart(p);
    // The register image and the name come from the folder that was saved last.
    if (newerthan(path(old, regsfile), path(target, regsfile))) {
        const std::vector<uint8_t> regs = old.registerbytes();
        target.setregisterbytes(regs.data(), regs.size());
    }
    if (newerthan(path(old, namefile), path(target, namefile))) target.name = old.name;

    bool ok = saveregisters(target) && savedevicename(target) && savebottlelog(target) && saveprogstartpar(target);
    savechangeddays(target);
    for (const dayrecord& d : target.days) ok = ok && !d.changed;  // a day that could not be written
    const auto entries = platform::listdir(from);
    ok = ok && entries.has_value();
    if (entries) {
        for (const auto& entry : *entries) {
            if (entry.isdir) {
                ok = false;  // nothing of ours: leave the old folder for a look by hand
                continue;
            }
            const std::string& n = entry.name;
            if (n == regsfile || n == namefile || n == bottlefile || n == progstartfile || isdayfile(n)) continue;
            const std::string src = from + "/" + n, dst = to + "/" + n;
            // FTP copies, configuration files, lastupdated: the newer one.
            if (newerthan(src, dst)) ok = copyfile(src, dst) && ok;
        }
    }
    if (!ok) {
        log_("error merging %s into %s, kept", from.c_str(), to.c_str());
        return false;
    }
    for (const auto& entry : *entries) platform::removefile(from + "/" + entry.name);
    platform::removedir(from);
    log_("merged %s into %s", from.c_str(), to.c_str());
    return true;
}

// Folders of the same device under the older naming, merged into dev_<name> (or renamed to it).
void mergeolderfolders(const std::string& appdatadir, const std::string& name) {
    const std::string folder = appdatadir + "/dev_" + name;
    const auto entries = platform::listdir(appdatadir);
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (!entry.isdir || !entry.name.starts_with("dev_")) continue;
        const std::string other = entry.name.substr(4);
        if (other == name || serialforfolder(other) != name) continue;
        const std::string from = appdatadir + "/" + entry.name;
        if (!platform::isdirectory(folder) && platform::renamefile(from, folder)) {
            log_("renamed %s to %s", from.c_str(), folder.c_str());
            continue;
        }
        mergefolder(from, folder);
    }
}

}  // namespace

openresult opendevicefolder(devicerecord& dev, const std::string& appdatadir, const std::string& serial) {
    dev.reset();
    dev.serial = serialforfolder(serial);
    dev.folder = devicefolderpath(appdatadir, serial);
    openresult res;
    if (!dev.serial.empty()) mergeolderfolders(appdatadir, dev.serial);
    if (!platform::isdirectory(dev.folder)) {
        // The FTP thread may make the folder of a new device at the same moment.
        res.ok = platform::makedir(dev.folder) || platform::isdirectory(dev.folder);
        res.created = res.ok;
        if (!res.ok) {
            log_("error creating %s", dev.folder.c_str());
            dev.reset();  // no device is open
        }
        return res;
    }
    res.ok = true;
    loadfolder(dev);
    return res;
}

bool adddeviceevent(devicerecord& dev, const datedlogentry& e) {
    dayrecord& d = dev.findorcreateday(e.day, e.month, e.year);
    if (!d.loaded) {
        std::string buffer;
        loadday(dev, d, buffer);
    }
    return dev.addevent(d, e.entry);
}

namespace {

// Adds the changed days to the batch (deleting the files of days without events); commit
// the batch, then call finishdays with its result.
struct daysave {
    std::vector<dayrecord*> written;  // in the order added to the batch
    std::vector<calendardate> deleted;
    bool deletesfailed = false;
};

daysave collectchangeddays(devicerecord& dev, filebatch& batch) {
    dev.sortdays();
    dev.sortchangedevents();
    daysave save;
    for (dayrecord& d : dev.days) {
        if (!d.changed) continue;
        d.changed = false;
        const std::string file = dayfilepath(dev, d);
        if (!d.entries.empty()) {
            batch.add(file, encodedayfile(d.entries));
            save.written.push_back(&d);
        } else if (!fileexists(file) || deletefile(file)) {
            save.deleted.push_back({d.year, d.month, d.day});
        } else {
            save.deletesfailed = true;
            d.changed = true;  // tried again with the next save
        }
    }
    return save;
}

// ok holds the batch results of the days, first day at firstindex.
daysaveresult finishdays(devicerecord& dev, const daysave& save, const std::vector<bool>& ok, size_t firstindex) {
    daysaveresult res;
    res.ok = !save.deletesfailed;
    std::vector<calendardate>& saved = res.saved;
    saved = save.deleted;
    for (size_t i = 0; i < save.written.size(); ++i) {
        dayrecord& d = *save.written[i];
        if (firstindex + i < ok.size() && ok[firstindex + i]) {
            saved.push_back({d.year, d.month, d.day});
        } else {
            d.changed = true;  // tried again with the next save
            res.ok = false;
        }
    }
    std::sort(saved.begin(), saved.end(), [](const calendardate& a, const calendardate& b) {
        return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    });
    const size_t before = dev.days.size();
    dev.days.erase(std::remove_if(dev.days.begin(), dev.days.end(),
                                  [](const dayrecord& d) { return d.entries.empty() && !d.changed; }),
                   dev.days.end());
    if (dev.days.size() != before) dev.sortdays();  // rebuilds the index
    return res;
}

}  // namespace

daysaveresult savechangeddays(devicerecord& dev) {
    filebatch batch;
    const daysave save = collectchangeddays(dev, batch);
    return finishdays(dev, save, batch.commit(), 0);
}

mergeresult mergedeviceread(devicerecord& dev, const deviceread& read, const std::string& lastupdated) {
    mergeresult res;
    if (!platform::isdirectory(dev.folder) && !platform::makedir(dev.folder))  // deleted meanwhile
        log_("error creating %s", dev.folder.c_str());
    dev.setregisterbytes(read.registers.data(), read.registers.size());
    dev.name = dev.registername();

    const uint32_t before = dev.newftpentries;
    addarea(dev, read.logarea1.first(std::min(read.logarea1.size(), logarea1bytes)));
    addarea(dev, read.logarea2.first(std::min(read.logarea2.size(), logarea2bytes)));
    res.newentries = dev.newftpentries - before;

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

    // Everything of the read reaches the disk together.
    filebatch batch;
    batch.add(path(dev, regsfile), dev.registerbytes());
    batch.add(path(dev, namefile), dev.name);
    batch.add(path(dev, bottlefile), encodebottlelog(dev.bottles));
    batch.add(path(dev, progstartfile), encodeprogstartpar(dev.progstarts));
    batch.add(path(dev, lastupdatedfile), lastupdated);
    constexpr size_t firstday = 5;
    const daysave days = collectchangeddays(dev, batch);
    const std::vector<bool> ok = batch.commit();
    const daysaveresult daysres = finishdays(dev, days, ok, firstday);
    res.dayfileswritten = static_cast<uint32_t>(daysres.saved.size());
    res.saved = daysres.ok && std::all_of(ok.begin(), ok.begin() + std::min(firstday, ok.size()), [](bool b) { return b; });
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
