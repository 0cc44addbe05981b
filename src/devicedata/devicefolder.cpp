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

// A missing file reads as empty; *ok turns false when the file is there but cannot be read.
std::string readbytes(const std::string& file, bool* ok = nullptr) {
    if (!platform::statfile(file)) return {};  // unlike fileexists(), a file that cannot be read is there
    auto data = loadfile(file);
    if (!data && ok) *ok = false;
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
        const std::vector<saveresult> res = savefiles(files_);
        std::vector<bool> ok(res.size());
        for (size_t i = 0; i < res.size(); ++i) {
            ok[i] = static_cast<bool>(res[i]);
            if (!ok[i]) log_("error saving %s", files_[i].path.c_str());
        }
        files_.clear();
        return ok;
    }

private:
    std::vector<platform::filewrite> files_;
};

std::string dayfilepath(const devicerecord& dev, const dayrecord& d) {
    return path(dev, dayfilename(d.day, d.month, d.year));
}

// buffer: reused across the days of one folder open. A missing file is an empty day. False when
// the file is there but cannot be read.
bool loadday(devicerecord& dev, dayrecord& d, std::string& buffer) {
    const std::string file = dayfilepath(dev, d);
    const bool read = platform::readfile(file, buffer) || !platform::statfile(file);
    d.entries = decodedayfile(bytesof(buffer));
    dev.loadedlogentries += static_cast<uint32_t>(d.entries.size());
    d.loaded = true;
    d.changed = false;
    return read;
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

bool isdevicefoldername(std::string_view serial) {
    return !serial.empty() && serial.size() <= maxserialchars &&
           std::all_of(serial.begin(), serial.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '@';
           });
}

namespace {

// Reads an existing folder into the record (dev.folder set). syncname: devname.txt is rewritten
// to follow the name in the registers. False when a file of the record could not be read.
bool loadfolder(devicerecord& dev, bool syncname) {
    removeleftovers(dev.folder);
    bool ok = true;
    const auto regs = readbytes(path(dev, regsfile), &ok);
    dev.setregisterbytes(bytesof(regs).data(), regs.size());

    if (const auto entries = platform::listdir(dev.folder)) {
        std::string buffer;
        for (const auto& entry : *entries) {
            int day = 0, month = 0, year = 0;
            if (entry.isdir || entry.name.size() != 12 || entry.name.compare(0, 4, "log_") != 0 ||
                !parsedayfilename(entry.name, day, month, year))
                continue;
            dayrecord& d = dev.findorcreateday(day, month, year);
            ok = loadday(dev, d, buffer) && ok;
        }
    } else {
        ok = false;
    }
    // A day file without a whole event is no day of the list.
    dev.days.erase(std::remove_if(dev.days.begin(), dev.days.end(), [](const dayrecord& d) { return d.entries.empty(); }),
                   dev.days.end());

    dev.loadedbottleentries = decodebottlelog(readbytes(path(dev, bottlefile), &ok), dev.bottles);
    dev.loadedprogstarts = decodeprogstartpar(readbytes(path(dev, progstartfile), &ok), dev.progstarts);

    dev.name = dev.registername();
    if (dev.name.empty())
        dev.name = storedtexttoutf8(readbytes(path(dev, namefile), &ok).substr(0, maxdevicenamechars));  // no registers saved yet
    else if (syncname)
        savedevicename(dev);

    dev.sortdays();
    for (dayrecord& d : dev.days) d.changed = true;  // sort the events of every day once
    dev.sortchangedevents();
    for (dayrecord& d : dev.days) d.changed = false;
    return ok;
}

bool isdayfile(const std::string& name) {
    int day = 0, month = 0, year = 0;
    return name.size() == 12 && name.compare(0, 4, "log_") == 0 && parsedayfilename(name, day, month, year);
}

// The files a device record is read from and saved to.
bool isrecordfile(const std::string& name) {
    return name == regsfile || name == namefile || name == bottlefile || name == progstartfile || isdayfile(name);
}

// A folder inside an older device folder is none of this program's: it moves along when its name
// is free in the folder `to`, else the merge leaves the older folder for a look by hand.
bool movablefolder(const std::string& name, const std::string& to) {
    const std::string dst = to + "/" + name;
    return !isrecordfile(name) && !platform::isdirectory(dst) && !platform::statfile(dst);
}

bool newerthan(const std::string& a, const std::string& b) {
    const auto sa = platform::statfile(a), sb = platform::statfile(b);
    return sa && (!sb || sa->writtenns > sb->writtenns);
}

// Whether folder a holds the later device read of the two: regs is written with every read,
// devname.txt stands in where no read was saved.
bool savedlater(const std::string& a, const std::string& b) {
    for (const char* file : {regsfile, namefile}) {
        const std::string fa = a + "/" + file, fb = b + "/" + file;
        if (platform::statfile(fa) || platform::statfile(fb)) return newerthan(fa, fb);
    }
    return false;
}

// Folders of the older naming whose serial names the folder dev_<name> today.
std::vector<std::string> olderfolders(const std::string& appdatadir, const std::string& name) {
    std::vector<std::string> out;
    const auto entries = platform::listdir(appdatadir);
    if (!entries) return out;
    for (const auto& entry : *entries) {
        if (!entry.isdir || !entry.name.starts_with("dev_")) continue;
        const std::string other = entry.name.substr(4);
        if (other != name && isdevicefoldername(other) && serialforfolder(other) == name)
            out.push_back(appdatadir + "/" + entry.name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Merges the folder `from` into the folder `to` (which exists). Events are joined (an equal
// event once); bottle sets and program starts are joined by their time, where both hold one
// the folder with the later read wins, as do its register image and name. Other files (FTP
// copies, configuration, lastupdated) move over when newer. `from` is removed only once every
// write succeeded; otherwise it stays whole enough for the next open to try again.
bool mergefolder(const std::string& from, const std::string& to) {
    const bool oldwins = savedlater(from, to);
    devicerecord target, old;
    target.folder = to;
    old.folder = from;
    // A file that is there but cannot be read would be lost with the old folder: nothing is merged.
    if (!loadfolder(target, true) || !loadfolder(old, false)) {  // old's devname.txt stays as it is
        log_("error reading %s or %s, not merged", from.c_str(), to.c_str());
        return false;
    }
    const auto entries = platform::listdir(from);
    if (!entries) return false;
    for (const auto& entry : *entries)
        if (entry.isdir && !movablefolder(entry.name, to)) {
            log_("%s/%s is in the way, not merged", from.c_str(), entry.name.c_str());
            return false;
        }

    for (const dayrecord& d : old.days)
        for (const logentry& e : d.entries) adddeviceevent(target, {d.day, d.month, d.year, e});
    for (const bottleentry& b : old.bottles)
        if (oldwins || std::none_of(target.bottles.begin(), target.bottles.end(),
                                    [&](const bottleentry& t) { return t.sametime(b); }))
            target.mergebottle(b);
    target.sortbottlesnewestfirst();
    for (const progstartentry& p : old.progstarts)
        if (oldwins || std::none_of(target.progstarts.begin(), target.progstarts.end(),
                                    [&](const progstartentry& t) { return t.samekey(p); }))
            target.mergeprogstart(p);
    if (oldwins) {
        const std::vector<uint8_t> regs = old.registerbytes();
        target.setregisterbytes(regs.data(), regs.size());
        target.name = old.name;
    }

    bool ok = savebottlelog(target);
    ok = saveprogstartpar(target) && ok;
    ok = savechangeddays(target).ok && ok;
    // The register image and the name last: until they are written a retry still sees which
    // folder holds the later read.
    if (ok && oldwins) {
        if (platform::statfile(path(old, regsfile))) ok = saveregisters(target);
        ok = ok && savedevicename(target);
    }
    // Only once the records are saved: an FTP copy tells the next sync that its events are here.
    if (ok) {
        for (const auto& entry : *entries) {
            const std::string& n = entry.name;
            const std::string src = from + "/" + n, dst = to + "/" + n;
            if (entry.isdir ? !platform::renamefile(src, dst)
                            : !isrecordfile(n) && newerthan(src, dst) && !platform::renamefile(src, dst)) {
                log_("error moving %s", src.c_str());  // a move keeps the file's mode (owner-only ones)
                ok = false;
            }
        }
    }
    if (!ok) {
        log_("error merging %s into %s, kept", from.c_str(), to.c_str());
        return false;
    }
    if (const auto left = platform::listdir(from))
        for (const auto& entry : *left) platform::removefile(from + "/" + entry.name);
    if (!platform::removedir(from)) {
        log_("merged %s into %s, but could not remove it", from.c_str(), to.c_str());
        return false;
    }
    log_("merged %s into %s", from.c_str(), to.c_str());
    return true;
}

// Folders of the same device under the older naming, renamed to dev_<name> or merged into it.
// False when one of them could not be merged and stays.
bool mergeolderfolders(const std::string& appdatadir, const std::string& name) {
    const std::string folder = appdatadir + "/dev_" + name;
    bool ok = true;
    for (const std::string& from : olderfolders(appdatadir, name)) {
        if (!platform::isdirectory(folder) && platform::renamefile(from, folder)) {
            log_("renamed %s to %s", from.c_str(), folder.c_str());
            continue;
        }
        if (!platform::isdirectory(folder) && !makefolder(folder)) {
            ok = false;
            continue;
        }
        ok = mergefolder(from, folder) && ok;
    }
    return ok;
}

}  // namespace

bool hasdevicefolder(const std::string& appdatadir, const std::string& serial) {
    const std::string name = serialforfolder(serial);
    return !name.empty() &&
           (platform::isdirectory(devicefolderpath(appdatadir, name)) || !olderfolders(appdatadir, name).empty());
}

openresult opendevicefolder(devicerecord& dev, const std::string& appdatadir, const std::string& serial) {
    dev.reset();
    dev.serial = serialforfolder(serial);
    dev.folder = devicefolderpath(appdatadir, serial);
    openresult res;
    if (!dev.serial.empty()) res.olderkept = !mergeolderfolders(appdatadir, dev.serial);
    if (!platform::isdirectory(dev.folder)) {
        // The FTP thread may make the folder of a new device at the same moment.
        res.ok = makefolder(dev.folder) || platform::isdirectory(dev.folder);
        res.created = res.ok;
        if (!res.ok) {
            log_("error creating %s", dev.folder.c_str());
            dev.reset();  // no device is open
        }
        return res;
    }
    res.ok = true;
    loadfolder(dev, true);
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
    if (!platform::isdirectory(dev.folder) && !makefolder(dev.folder))  // deleted meanwhile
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

std::optional<std::string> readdevicenamefile(const std::string& folder) {
    const auto bytes = loadfile(folder + "/" + namefile);
    if (!bytes) return std::nullopt;
    return storedtexttoutf8(*bytes);
}

std::string readfoldertext(const devicerecord& dev, const std::string& file) { return readbytes(path(dev, file)); }

}  // namespace velt
