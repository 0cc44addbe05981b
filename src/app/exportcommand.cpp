/*
 * Writes reports of a device's saved data to files from the command line. The parsed line becomes
 * an exportoptions, whose error text ends the run before any part of the program starts. Otherwise
 * the device folder is opened, the options are turned into a list of report requests, and each
 * request is made into a report and saved by one writer. The requests are copies of one base
 * request, so format, filter, language and time of making are the same throughout the run. The
 * writer's counts decide the exit code at the end.
 */
#include "app/exportcommand.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "app/readcommand.h"
#include "devicedata/devicefolder.h"
#include "devicedata/eventdate.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/startup.h"
#include "foundation/text.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "reports/reports.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

// A date from the command line. hastime says that hour, minute and second were typed and name one
// bottle set; current stands for the word "current" and leaves the other fields at 0.
struct daytime {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    bool hastime = false;
    bool current = false;
};

// The checked command line. When error is empty, either date is set, or from and to are both set
// with from not after to; the later steps dereference them on that basis. A nonempty error means
// that parse stopped early and the other fields may be incomplete.
struct exportoptions {
    std::string serial;
    std::string kindname, datetext;
    reportkind kind = reportkind::log;
    std::optional<daytime> date, from, to;
    reportformat format = reportformat::pdf;
    std::string language = "en";
    bool reverse = false;
    int filter = -1;  // -1: every kind or sensor
    bool semicolon = true;
    bool onefile = false;
    std::string out;
    std::string error;
};

// Accepts YYYY-MM-DD and, for bottles, also a date with time or "current"; anything else gives
// nullopt. The length is checked along with sscanf because %2d also takes a single digit:
// "2024-1-5" has 8 characters and fails. The %c behind the last number catches leftovers:
// "2024-1-05x" has 10 characters, but tail is filled, the count is 4 instead of 3, and it fails
// too.
std::optional<daytime> parsedate(const std::string& text, bool bottles) {
    daytime d;
    if (bottles && text == "current") {
        d.current = true;
        return d;
    }
    char tail = 0;
    if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &d.year, &d.month, &d.day, &tail) == 3) {
    } else if (bottles && text.size() == 19 &&
               std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &d.year, &d.month, &d.day, &d.hour, &d.minute,
                           &d.second, &tail) == 6) {
        d.hastime = true;
        // The negative checks are needed because %2d also reads a sign, so "-1" would arrive as an
        // hour of -1.
        if (d.hour > 23 || d.minute > 59 || d.second > 59 || d.hour < 0 || d.minute < 0 || d.second < 0)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Rough limits first, so that only plausible numbers reach the conversion to a day number and
    // back, which then finds days their month does not have.
    if (d.day < 1 || d.day > 31 || d.month < 1 || d.month > 12 || d.year < 1900 || d.year > 3000) return std::nullopt;
    const calendardate back = datefromdaynumber(eventdaynumber(d.year, d.month, d.day));
    if (back.day != d.day || back.month != d.month) return std::nullopt;  // 31 April and the like
    return d;
}

// Turns the comma-separated list into a bit mask: "program,errors" gives 1 | 4 = 5, and a word
// given twice changes nothing. On a fault it fills error and returns 0, so the caller must look at
// error and not at the mask.
int parsefilter(const std::string& list, reportkind kind, std::string& error) {
    static const std::pair<const char*, int> logbits[] = {
        {"program", 1}, {"startparams", 2}, {"errors", 4}, {"system", 8}};
    static const std::pair<const char*, int> sensors[] = {
        {"inside", sensorinside}, {"outside", sensoroutside}, {"pt1000", sensorpt1000}};
    int mask = 0;
    size_t at = 0;
    // The <= lets an empty word at the end through to the check: "program," has 8 characters, the
    // second round starts at 8 with an empty word, and that is refused as unknown. After the last
    // word at becomes size + 1, which ends the loop.
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const std::string word = list.substr(at, comma - at);
        bool known = false;
        if (kind == reportkind::log)
            for (const auto& [n, b] : logbits)
                if (word == n) mask |= b, known = true;
        if (kind == reportkind::temperature)
            for (const auto& [n, b] : sensors)
                if (word == n) mask |= b, known = true;
        // For kinds other than log and temperature no table is searched, so the first word already
        // ends here with the second message.
        if (!known) {
            error = kind == reportkind::log || kind == reportkind::temperature
                        ? "unknown filter \"" + word + "\""
                        : "--filter applies to log and temperature only";
            return 0;
        }
        at = comma + 1;
    }
    return mask;
}

// Checks the line step by step and returns at the first fault, so later steps can rely on earlier
// ones: the words are counted before they are indexed, and the kind is known before the date is
// read, since bottles allow more date forms.
exportoptions parse(const parsedline& line) {
    exportoptions o;
    const std::vector<std::string>& words = line.words;
    const std::string format = line.text("--format"), sort = line.text("--sort"), filter = line.text("--filter");
    const std::string from = line.text("--from"), to = line.text("--to");
    o.language = line.text("--lang");
    // Any answer but "--comma" keeps the semicolon, which makes it the default when neither option
    // is given.
    o.semicolon = line.last({"--semicolon", "--comma"}) != "--comma";
    o.onefile = line.given("--one-file");
    o.out = line.text("-o");
    // One of the two options is enough to count as a range. The word count is then checked against
    // 2, and a missing partner gets its own message further down.
    const bool range = !from.empty() || !to.empty();
    if (words.size() != (range ? 2u : 3u)) {
        o.error = range ? "expected SERIAL KIND with --from and --to" : "expected SERIAL KIND DATE";
        return o;
    }
    o.serial = words[0];
    o.kindname = words[1];
    if (!range) o.datetext = words[2];
    const auto kind = reportkindnamed(words[1]);
    if (!kind) {
        o.error = "unknown kind \"" + words[1] + "\" (log, bottles, temperature, flow, voltage)";
        return o;
    }
    o.kind = *kind;
    const bool bottles = o.kind == reportkind::bottles;
    if (range) {
        if (from.empty() || to.empty()) {
            o.error = "--from and --to go together";
            return o;
        }
        // Passing false keeps times and "current" out of ranges, for bottles as well; a range is
        // made of whole days.
        o.from = parsedate(from, false);
        o.to = parsedate(to, false);
        if (!o.from || !o.to) {
            o.error = "a range takes dates YYYY-MM-DD";
            return o;
        }
        const int32_t first = eventdaynumber(o.from->year, o.from->month, o.from->day);
        const int32_t last = eventdaynumber(o.to->year, o.to->month, o.to->day);
        if (first > last) {
            o.error = "--from is after --to";
            return o;
        }
        // Both ends belong to the range, so it covers last - first + 1 days. A difference equal to
        // maxreportdays is therefore already one day too many.
        if (o.onefile && (bottles || last - first >= maxreportdays)) {
            o.error = bottles ? "--one-file takes log, temperature, flow or voltage"
                              : "--one-file takes at most 366 days";
            return o;
        }
    } else {
        if (o.onefile) {
            o.error = "--one-file goes with --from and --to";
            return o;
        }
        o.date = parsedate(words[2], bottles);
        if (!o.date) {
            o.error = "unknown date \"" + words[2] + "\" (YYYY-MM-DD" +
                      (bottles ? std::string(", YYYY-MM-DDThh:mm:ss or current") : std::string()) + ")";
            return o;
        }
    }
    o.format = reportformatnamed(format).value_or(reportformat::pdf);  // the table's choices are formats
    if (o.format == reportformat::datacsv && o.kind != reportkind::log) {
        o.error = "data-csv is a format of the log";
        return o;
    }
    o.reverse = sort == "newest";
    // Without a filter the value stays -1, which baserequest replaces by the full mask of the
    // kind.
    if (!filter.empty()) o.filter = parsefilter(filter, o.kind, o.error);
    return o;
}

// The device folder of a serial as the device shows it or as its folder names it (today's or
// the older naming, whose folder the open merges into today's).
std::optional<std::string> findserial(const std::string& given) {
    std::string s = given;
    // Cuts the folder prefix, so "dev_SK4_20417" is looked up as "SK4_20417". Serials given
    // without the prefix pass unchanged.
    if (s.rfind("dev_", 0) == 0) s = s.substr(4);
    if (!hasdevicefolder(appdatadir(), s)) return std::nullopt;
    return serialforfolder(s);
}

// Saves the reports of one run and remembers how it went. preparewriter sets out and folder before
// the first write; exportreports reads written and failed after the last one.
struct writer {
    std::string out;  // -o as given
    bool folder = false;
    int written = 0;
    bool failed = false;

    bool write(const reportresult& r) {
        std::string path = r.filename;
        // With an empty out the report's own name is used in the current folder. Otherwise out is
        // a folder if preparewriter said so or if such a directory exists, and the file name is
        // added to it; in the remaining case out is itself the file to write.
        if (!out.empty()) path = folder || platform::isdirectory(out) ? out + "/" + r.filename : out;
        if (const saveresult saved = savefile(path, r.text); !saved) {
            std::fprintf(stderr, "veltconnect export: could not write %s%s\n", path.c_str(), commandlinefault(saved.fault).c_str());
            // The failure is only noted here. The caller goes on with the remaining reports, and
            // the run still ends with exit code 1.
            failed = true;
            return false;
        }
        // Paths go to stdout and messages to stderr, so a script can read the output as a list of
        // files. The flush hands over each path as soon as its file is written, also into a pipe.
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        ++written;
        return true;
    }
};

void progress(bool on, int done, int total, const reportrequest& rq) {
    if (!on) return;
    // The carriage return makes each call overwrite the line before it. The newline follows only
    // when done reaches total, so that later output starts on a line of its own.
    std::fprintf(stderr, "\rexport %02d.%02d.%04d  %d/%d", rq.day, rq.month, rq.year, done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Opens the device folder of the serial given; the exit code when that fails.
std::optional<int> opendevice(const exportoptions& o, devicerecord& dev) {
    const auto serial = findserial(o.serial);
    if (!serial) {
        std::fprintf(stderr, "veltconnect export: unknown serial \"%s\": no folder for it in %s\n", o.serial.c_str(),
                     appdatadir().c_str());
        // An unknown serial counts as a bad command line and gives 2, while the failures below
        // concern the stored data and give 1.
        return 2;
    }
    const openresult opened = opendevicefolder(dev, appdatadir(), *serial);
    if (!opened.ok) {
        std::fprintf(stderr, "veltconnect export: could not read the folder of %s\n", serial->c_str());
        return 1;
    }
    if (opened.olderkept) {  // the reports would miss records that are still in the older folder
        std::fprintf(stderr, "veltconnect export: an older folder of %s could not be merged into %s\n",
                     serial->c_str(), dev.folder.c_str());
        return 1;
    }
    return std::nullopt;
}

// What every request of the run shares.
reportrequest baserequest(const exportoptions& o) {
    reportrequest base;
    base.kind = o.kind;
    base.format = o.format;
    base.reverse = o.reverse;
    base.semicolon = o.semicolon;
    base.language = o.language == "de" ? 0 : translations().languageindex("en");
    base.filter = o.filter >= 0 ? o.filter : (o.kind == reportkind::temperature ? allsensors : allevents);
    // Taken once for the run, so all its reports carry the same time. bottlesetrequest also uses
    // it as the date of the "current" bottle table.
    base.made = clocknow();
    return base;
}

// The requests of one day: the day's report, or one per bottle set stored that day.
void addday(std::vector<reportrequest>& requests, const reportrequest& base, const devicerecord& dev, int day,
            int month, int year) {
    if (base.kind != reportkind::bottles) {
        reportrequest rq = base;
        rq.day = day, rq.month = month, rq.year = year;
        requests.push_back(rq);
        return;
    }
    // A day with three stored sets gives three requests, told apart by their time. A day without
    // sets adds none, and if the whole run stays empty, exportreports reports that there is no
    // data.
    for (const bottleentry& b : dev.bottles) {
        if (b.day != day || b.month != month || b.year != year) continue;
        reportrequest rq = base;
        rq.day = b.day, rq.month = b.month, rq.year = b.year;
        rq.hour = b.hour, rq.minute = b.minute, rq.second = b.second;
        requests.push_back(rq);
    }
}

// One bottle set named by its time, or the bottle table of the last read ("current").
reportrequest bottlesetrequest(const reportrequest& base, const daytime& d) {
    reportrequest rq = base;
    const clocktime& t = base.made;
    // The "current" table has no date on the command line, so the request takes the run's own date
    // and time. A set named by its time keeps the numbers as typed.
    rq.current = d.current;
    rq.day = d.current ? t.day : d.day, rq.month = d.current ? t.month : d.month;
    rq.year = d.current ? t.year : d.year;
    rq.hour = d.current ? t.hour : d.hour, rq.minute = d.current ? t.minute : d.minute;
    rq.second = d.current ? t.second : d.second;
    return rq;
}

// The requests of the run: one per day (with data, in a range), or per stored bottle set, or one
// for a whole range in one file.
std::vector<reportrequest> reportrequests(const exportoptions& o, devicerecord& dev) {
    const reportrequest base = baserequest(o);
    std::vector<reportrequest> requests;
    if (o.date) {
        const daytime& d = *o.date;
        if (d.current || d.hastime)
            requests.push_back(bottlesetrequest(base, d));
        else
            addday(requests, base, dev, d.day, d.month, d.year);
        return requests;
    }
    // Consecutive day numbers make the comparisons and the count below work across the ends of
    // months and years.
    const int first = eventdaynumber(o.from->year, o.from->month, o.from->day);
    const int last = eventdaynumber(o.to->year, o.to->month, o.to->day);
    if (o.onefile) {
        reportrequest rq = base;
        rq.day = o.from->day, rq.month = o.from->month, rq.year = o.from->year;
        // Both ends count: from 1 to 31 March the difference is 30 and days is 31.
        rq.days = last - first + 1;
        requests.push_back(rq);
        return requests;
    }
    // The loop over dev.days below keeps the order it finds, so sorting here settles the order in
    // which the days are written and shown as progress.
    dev.sortdays();
    if (o.kind == reportkind::bottles) {
        for (int n = first; n <= last; ++n) {
            const calendardate c = datefromdaynumber(n);
            addday(requests, base, dev, c.day, c.month, c.year);
        }
    } else {
        for (const dayrecord& day : dev.days) {
            const int n = eventdaynumber(day.year, day.month, day.day);
            // Days outside the range or without entries get no request, so the total shown as
            // progress counts only days that hold something.
            if (n >= first && n <= last && !day.entries.empty()) addday(requests, base, dev, day.day, day.month, day.year);
        }
    }
    return requests;
}

// Where the files go: -o as given, or a folder made for them (a range's files, several bottle sets
// of one day, a path that ends in "/"). False when the folder could not be made.
bool preparewriter(writer& w, const exportoptions& o, size_t requests) {
    // A range without --one-file gives one file per day and so needs a folder, whatever the number
    // of requests.
    const bool perday = o.from && !o.onefile;
    w.out = o.out.empty() && perday ? std::string("./") : o.out;
    // For a single date, "-o a.pdf" with one request stays a file name, "-o a/" is a folder, and
    // two or more bottle sets make "-o a" a folder too, as they would otherwise overwrite each
    // other. With no -o the files of a single date go to the current folder and nothing has to be
    // made.
    const bool folder = perday || ((requests > 1 || w.out.ends_with('/')) && !w.out.empty());
    if (!folder) return true;
    if (!platform::isdirectory(w.out) && !platform::makedir(w.out)) {
        std::fprintf(stderr, "veltconnect export: could not make the folder %s\n", w.out.c_str());
        return false;
    }
    w.folder = true;
    return true;
}

void reportnodata(const exportoptions& o, const devicerecord& dev) {
    // parse sets either date or the range, so this test also decides whether from and to may be
    // dereferenced. The single date is printed as it was typed.
    if (o.date)
        std::fprintf(stderr, "veltconnect export: no %s data of %s for %s\n", o.kindname.c_str(), dev.serial.c_str(),
                     o.datetext.c_str());
    else
        std::fprintf(stderr, "veltconnect export: no %s data of %s from %02d.%02d.%04d to %02d.%02d.%04d\n",
                     o.kindname.c_str(), dev.serial.c_str(), o.from->day, o.from->month, o.from->year, o.to->day,
                     o.to->month, o.to->year);
}

// Writes the reports once the parts are up; returns the exit code.
int exportreports(const exportoptions& o) {
    devicerecord dev;
    if (const std::optional<int> failed = opendevice(o, dev)) return *failed;
    const std::vector<reportrequest> requests = reportrequests(o, dev);
    writer w;
    if (!preparewriter(w, o, requests.size())) return 1;
    // Progress is meant for someone watching a run over many days. When stderr goes to a file or a
    // pipe it is left out, so the overwritten lines do not end up there.
    const bool showprogress = o.from && !o.onefile && platform::stderristerminal();
    int done = 0;
    for (const reportrequest& rq : requests) {
        reportresult r = makereport(dev, rq);
        progress(showprogress, ++done, static_cast<int>(requests.size()), rq);
        // A report that shows nothing, for example because the filter left no entry, writes no
        // file. It has already been counted as progress, so the count still reaches the total.
        if (r.shown == 0) continue;
        if (rq.format == reportformat::html) r.text = htmldocument(dev, rq, r);
        w.write(r);
    }
    // A failed write outranks the check for missing data: if the only file could not be saved,
    // written is 0 as well, but the message about missing data would be wrong.
    if (w.failed) return 1;
    if (w.written == 0) {
        reportnodata(o, dev);
        return 1;
    }
    return 0;
}

}  // namespace

const commandsyntax& exportsyntax() {
    // Built on the first call and kept for the whole program, so the returned reference stays
    // valid. The option names must match the strings parse asks for, and the choices of --format
    // must be names that reportformatnamed knows, since parse falls back to pdf for others.
    static const commandsyntax syntax = {
        .name = "export",
        .summary = "write reports of a device's saved data (pdf, xls, csv, html)",
        .usage = "usage: veltconnect export SERIAL KIND DATE [options]\n"
                 "       veltconnect export SERIAL KIND --from DATE --to DATE [options] [-o FOLDER]\n"
                 "       veltconnect export SERIAL KIND --from DATE --to DATE --one-file [options] [-o PATH]\n",
        .about = "Writes a report of a device's saved data (its folder in the data folder), as the memory\n"
                 "page offers it, and prints the path of every file written. No device is needed.\n"
                 "\n"
                 "  SERIAL   the device's serial as the device shows it (SK4-20417) or as its folder\n"
                 "           names it (dev_SK4_20417: letters and digits kept, every other character _)\n"
                 "  KIND     log, bottles, temperature, flow or voltage\n"
                 "  DATE     YYYY-MM-DD; for bottles also YYYY-MM-DDThh:mm:ss (one stored bottle set) or\n"
                 "           \"current\" (the bottle table of the last read); a bottles DATE without a time\n"
                 "           writes every set stored that day\n",
        .options =
            {
                {.name = "--format",
                 .kind = optionkind::choice,
                 .help = "file format; data-csv (log only): one row per event with date, time, event code, its "
                         "value as a number (point before the decimals), its unit and the text; a second value "
                         "(outside temperature, battery voltage, input current) in two more columns. Every event "
                         "of the day with a text or a value, whatever --filter says",
                 .fallback = "pdf",
                 .what = "format",
                 .choices = {"pdf", "xls", "csv", "html", "data-csv"}},
                {.name = "--lang",
                 .kind = optionkind::choice,
                 .help = "language of the texts",
                 .fallback = "en",
                 .what = "language",
                 .choices = {"de", "en"}},
                {.name = "--sort",
                 .kind = optionkind::choice,
                 .help = "newest: newest entries first",
                 .fallback = "oldest",
                 .what = "sort order",
                 .choices = {"newest", "oldest"}},
                {.name = "--filter",
                 .kind = optionkind::text,
                 .value = "LIST",
                 .help = "comma-separated; log: program,startparams,errors,system; temperature: "
                         "inside,outside,pt1000 (default: all)",
                 .what = "a list"},
                {.name = "--semicolon", .help = "CSV separator semicolon (the default)"},
                {.name = "--comma", .help = "CSV separator comma"},
                {.name = "-o",
                 .kind = optionkind::text,
                 .value = "PATH",
                 .help = "the file to write, or a folder for it (default: the current folder under the report's "
                         "own name); with --from/--to the folder for one file per day with data",
                 .what = "a path"},
                {.name = "--from",
                 .kind = optionkind::text,
                 .value = "DATE",
                 .help = "with --to: every day of the range that has data, both included",
                 .what = "a date"},
                {.name = "--to", .kind = optionkind::text, .value = "DATE", .help = "the range's last day", .what = "a date"},
                {.name = "--one-file",
                 .help = "with --from/--to: one file holding the whole range (at most 366 days; not for bottles), "
                         "as the memory page saves a range"},
            },
        .notes = "exit codes: 0 written, 1 no data for the day (or range), a file could not be written or\n"
                 "an older folder of the device (dev_SK4-20417) could not be merged into its folder,\n"
                 "2 bad command line (unknown serial, kind, format, option or date).\n",
    };
    return syntax;
}

int exportcommand(const programoptions& options, const parsedline& line) {
    // The line is checked before the process is started, so a mistake in it is reported without
    // starting any part.
    const exportoptions o = parse(line);
    if (!o.error.empty()) return commandlineerror(exportsyntax(), o.error);
    // Reports read the data folder: nothing of it is made or written but the merge of an older
    // folder of the device.
    startup::startprocess(options, false);
    // From startprocess on, both ways out go through endprocess, which is given the exit code.
    if (!startup::startparts(app::startedparts(app::runfor::reports))) return startup::endprocess(1);
    return startup::endprocess(exportreports(o));
}

}  // namespace velt
