/*
 * Builds the simulated past day by day and the register contents of the twelve programs.
 * make_history goes from the oldest day to the newest; for each one make_day seeds a fresh
 * generator from the seed and the day number, lets three builders append events in a fixed order,
 * then sorts them and cuts off what lies after now. The run builder also fills the bottle records,
 * from which make_history takes finished sets and the current bottles. Most choices hang on
 * remainders of the day number dn, so special cases recur in fixed cycles. Numbering within a
 * second comes last, over the joined list.
 */
#include "history.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace samplersim {

namespace {

// A small portable generator, so that every platform produces the same history.
class Rng {
public:
    // A state of 0 would stay 0 through the shifts and the multiplication; the added constant
    // keeps seed 0 away from it.
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
    // An xorshift generator with a final multiplication. The upper 32 bits are returned because
    // the low ones are the weaker part of such a product.
    uint32_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return uint32_t((s_ * 0x2545F4914F6CDD1DULL) >> 32);
    }
    // Both ends are included and hi must not be below lo: range(-80, 80) takes next() % 161,
    // giving 0..160, and shifts it to -80..80.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }

private:
    uint64_t s_;
};

// Program register offsets.
enum : int {
    // kStartDay and kEndDay each open a block of five registers, in the order day, month, year,
    // hour, minute, so 16..20 and 27..31 are taken.
    kActive = 1, kMode = 10, kModeParam = 11, kFillMode = 12, kFillValue = 13, kRuns = 14,
    kStartMode = 15, kStartDay = 16, kRwaDivider = 21, kChain = 23, kEndSet = 26, kEndDay = 27,
    kBottleCount = 34, kFirstBottle = 35, kLastBottle = 36, kCombiOn = 41, kCombiInterval = 42,
    kCombiFill = 43, kQtOn = 52, kQtMin = 53, kQtMax = 54, kCompositeOn = 56, kCompositeEvery = 57,
    kOverflowMax = 63, kOverflowMode = 64, kPause = 67, kSerial = 69, kRwaMode = 81,
    kQuantityLow = 88, kQuantityHigh = 89,
};

constexpr int kRunPrograms = 4;  // programs 1..4 take turns day by day
constexpr int kRunStartHour = 6;
constexpr int kRunEndHour = 20;

// The inflow's 4-20 mA signal (hundredths of a milliampere) at a second of the day: lowest
// towards 3:00, highest in the afternoon.
int inflow_current(int second_of_day, int day_level) {
    // The cosine is 1 at 3:00, which makes shape 0 and the signal 650 plus the day's level; at
    // 15:00 it is -1, shape is 1 and the signal 1350 plus the level.
    const double hours = second_of_day / 3600.0;
    const double shape = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (hours - 3) / 24);
    return 650 + day_level + int(700 * shape);
}

// The flow in thousandths of the unit for such a signal, as the device scales it.
int flow_from_current(int centi_ma) {
    // 4 mA is the zero of the scale, and anything lower counts as no flow. A signal of 1350 gives
    // 950 * 50 * 1000 / 1600 = 29687, that is 29.687 m3/h, and 2000 gives the full 50000.
    if (centi_ma < 400) return 0;
    return int(int64_t(centi_ma - 400) * kFlowAt20mA * 1000 / 1600);
}

// Leaves the order within the second alone; number_within_second sets it once the list is sorted.
Event ev(DateTime at, uint8_t code, uint16_t p1 = 0, uint16_t p2 = 0, uint16_t p3 = 0) {
    Event e;
    e.at = at;
    e.code = code;
    e.p1 = p1;
    e.p2 = p2;
    e.p3 = p3;
    return e;
}

DateTime at_time(const DateTime& day, int h, int m, int s) {
    DateTime t = day;
    t.hour = h;
    t.minute = m;
    t.second = s;
    return t;
}

// Keeps a negative value as its two's complement in the unsigned parameter: -450 becomes 65086.
uint16_t s16(int v) { return uint16_t(int16_t(v)); }

// Limit value in ten-thousandths, split into P2 (low word) and P3 (high word).
void put_limit_value(Event& e, int32_t value) {
    // -12500 is 0xFFFFCF2C, so P2 gets 0xCF2C and P3 0xFFFF; the sign survives when the two words
    // are joined again.
    uint32_t u = uint32_t(value);
    e.p2 = uint16_t(u);
    e.p3 = uint16_t(u >> 16);
}

// Packs source from bit 2, unit from bit 6 and the below mark into bit 11. A source above 15 or a
// unit above 31 would run into the next field. Source 5, unit 1, below gives 20 + 64 + 2048 =
// 2132.
uint16_t limit_p1(int source, int unit, bool below) {
    return uint16_t((source << 2) | (unit << 6) | (below ? 1 << 11 : 0));
}

// What one day contributes. The start and the set carry their own times because the run is
// described as a whole, even when now lies before or within it; make_history compares those times
// with now.
struct DayResult {
    std::vector<Event> events;
    bool has_run = false;
    ProgramStart start;
    BottleSet set;
    bool run_ended = false;
    std::vector<BottleRecord> bottles;
};

// How much higher the day's inflow signal runs (hundredths of a milliampere).
int flow_level(int64_t dn) { return int(dn % 7) * 20; }

// The day's measurement series: temperatures and battery every two hours, and one flow: the
// hourly analog readings, the current at each sampling and the flow the device derives from it
// agree, as at a real site.
void add_measurements(std::vector<Event>& E, Rng& rng, const DateTime& day, int64_t dn) {
    const int season = day.month >= 4 && day.month <= 9 ? 1200 : -150;  // outside, hundredths of a degree
    for (int h = 0; h < 24; h += 2) {
        // Climbs from 0 at 8:00 to 480 at 16:00 and is 0 outside those hours. At 16:00 the inside
        // value gains 160 and the outside value 960.
        int diurnal = (h >= 8 && h <= 16) ? (h - 8) * 60 : 0;
        int inside = 1600 + diurnal / 3 + rng.range(-80, 80);
        int outside = season + diurnal * 2 - 300 + rng.range(-120, 120);
        E.push_back(ev(at_time(day, h, 0, 30), 20, s16(inside), 0, s16(outside)));
        int pt1000 = 400 + rng.range(-60, 60);
        // Falls by 8 a day over a cycle of ten days and by 1 an hour within the day, with a small
        // scatter on top.
        int battery = 1290 - int(dn % 10) * 8 - h + rng.range(-3, 3);
        E.push_back(ev(at_time(day, h, 1, 0), 24, s16(pt1000), uint16_t(battery)));
    }
    const int day_level = flow_level(dn);
    for (int h = 0; h < 24; ++h) {
        // The draw of 0..90 less 45 scatters the reading by up to 45 either way. add_program_run
        // uses the same curve, level and scatter, which keeps both series in step.
        int ma = inflow_current(h * 3600 + 15 * 60, day_level) + rng.range(0, 90) - 45;
        E.push_back(ev(at_time(day, h, 15, 0), 28, uint16_t(ma)));
    }
}

// The day's one program run, its samples up to `now` and its bottle set; returns the program.
int add_program_run(DayResult& r, Rng& rng, const DateTime& day, int64_t dn, const DateTime& now) {
    auto& E = r.events;
    const int day_level = flow_level(dn);
    const int program = 1 + int(dn % kRunPrograms);
    // Supplies the bottle count below; interval and samples per bottle are set here and do not
    // come from the registers.
    const ProgramRegisters prog = make_program(program);
    // 60, 90 or 120 minutes. With dn 8 the program is 1 and the interval 120, so samples fall at
    // about 8, 10, 12, 14, 16 and 18 o'clock.
    const int interval = 60 + 30 * int(dn % 3);
    const int per_bottle = 2;
    DateTime start = at_time(day, kRunStartHour, rng.range(0, 4), rng.range(0, 50));
    r.has_run = true;
    r.start = {add_seconds(start, 2), uint8_t(program)};
    E.push_back(ev(start, 2, uint16_t(program)));
    const int bottles = prog[kBottleCount] ? prog[kBottleCount] : 24;
    r.bottles.assign(size_t(bottles), BottleRecord{});
    int bottle = 1, in_bottle = 0, taken_total = 0, volume_total = 0, requested_total = 0;
    DateTime t = start;
    const bool volume_marks = dn % 2 == 1;  // some firmware sets flag bits above the bottle number
    for (int k = 1;; ++k) {
        t = add_seconds(start, int64_t(k) * interval * 60);
        // The loop's one way out. An interval of at most two hours cannot jump over the span from
        // 20:00 to midnight, so t does not slip into the next day unnoticed.
        if (t.hour >= kRunEndHour) break;
        // At intervals of an hour or more, one sample at most falls within hour 12, so the pair is
        // added once. Its times may lie before or after t; make_day sorts them.
        if (dn % 5 == 2 && t.hour == 12) {
            E.push_back(ev(at_time(day, 12, 0, 0), 4, uint16_t(program)));
            E.push_back(ev(at_time(day, 12, 30, 0), 5, uint16_t(program)));
        }
        if (now < t) continue;  // later samples have not happened yet
        ++requested_total;
        BottleRecord& br = r.bottles[size_t(bottle - 1)];
        br.device_word = uint16_t(bottle);
        // The planned number is entered whole with the bottle's first sample, while taken grows
        // one by one.
        br.requested = uint16_t(per_bottle);
        const bool missed = (dn % 9 == 4) && k == 3;
        if (missed) {
            E.push_back(ev(t, 1, 2));  // suction failed: no sample
        } else {
            int ml = 190 + rng.range(0, 30);
            // Bottle numbers go up to 24 and fit below bit 5, so the mark does not disturb them:
            // bottle 3 becomes 35.
            uint16_t p1 = uint16_t(bottle | (volume_marks ? 32 : 0));
            // Sample 7 gets an event without a volume, yet its millilitres still count in the
            // bottle and in the total.
            if (k % 7 == 0)
                E.push_back(ev(t, 27, p1));
            else
                E.push_back(ev(t, 10, p1, uint16_t(ml)));
            int ma = inflow_current(t.hour * 3600 + t.minute * 60 + t.second, day_level) + rng.range(0, 90) - 45;
            rng.range(0, 9000);  // keeps the later draws of the day where they were
            E.push_back(ev(t, 33, uint16_t(ma)));
            const int flow_milli = flow_from_current(ma);
            E.push_back(ev(t, 36, 0, uint16_t(flow_milli / 1000), uint16_t(flow_milli % 1000)));
            // Set by the first sample that succeeds. When sample 3, the first of bottle 2, is
            // missed, the fill starts with sample 4.
            if (br.taken == 0) br.fill_start = uint32_t(minute_stamp(t));
            ++br.taken;
            br.volume_ml = uint16_t(br.volume_ml + ml);
            ++taken_total;
            volume_total += ml;
        }
        // The first sample alone gives 1, and a second one an hour later 61. A fill_start of 0
        // means nothing has been filled yet, and the duration stays 0.
        if (br.fill_start) br.duration_min = uint16_t(minute_stamp(t) - br.fill_start + 1);
        // A missed sample uses up its place too. On the last bottle the condition fails, and
        // further samples would go on into that bottle.
        if (++in_bottle == per_bottle && bottle < bottles) {
            in_bottle = 0;
            ++bottle;
            E.push_back(ev(add_seconds(t, 5), 9, uint16_t(bottle)));
        }
    }
    // If now lies before the end, the totals below are incomplete, but make_day removes these
    // events because they are later than now.
    DateTime end = at_time(day, kRunEndHour, 0, 10);
    for (int b = 0; b < 3 && b < bottles; ++b)
        E.push_back(ev(end, 22, r.bottles[size_t(b)].requested, r.bottles[size_t(b)].taken, uint16_t(b + 1)));
    E.push_back(ev(end, 21, uint16_t(requested_total), uint16_t(taken_total)));
    E.push_back(ev(end, 35, 0, 0, uint16_t(volume_total)));
    E.push_back(ev(add_seconds(end, 1), 3, uint16_t(program)));
    r.set.at = add_seconds(end, 2);
    r.set.bottles = r.bottles;

    return program;
}

// Occasional device events: errors, limits, inputs.
void add_occasional_events(std::vector<Event>& E, Rng& rng, const DateTime& day, int64_t dn, int program) {
    if (dn % 3 == 0) E.push_back(ev(at_time(day, 9, rng.range(0, 59), 12), 1, uint16_t(rng.range(1, 31))));
    if (dn % 7 == 1) E.push_back(ev(at_time(day, 10, 5, 0), 1, 0));
    if (dn % 11 == 4) E.push_back(ev(at_time(day, 10, 6, 0), 1, uint16_t(32 + rng.range(0, 10))));
    if (dn % 4 == 3) E.push_back(ev(at_time(day, 7, 45, 3), 23));
    if (dn % 6 == 5) {
        E.push_back(ev(at_time(day, 13, 0, 0), 37, 1));
        E.push_back(ev(at_time(day, 15, 0, 0), 37, 0));
    }
    if (dn % 8 == 6) E.push_back(ev(at_time(day, 16, 20, 0), 30, uint16_t(program), uint16_t(1 + dn % 2)));
    // These three are appended out of time order, 11:11 before 4:40; the sort in make_day puts
    // them right.
    if (dn % 2 == 0) {
        Event above = ev(at_time(day, 11, 11, 11), 38, limit_p1(1, 3, false));
        put_limit_value(above, 85123 + rng.range(0, 500));  // pH 8.5...
        E.push_back(above);
        Event below = ev(at_time(day, 4, 40, 0), 39, limit_p1(5, 1, true));
        put_limit_value(below, -12500 - rng.range(0, 900));  // -1.25.. degrees
        E.push_back(below);
        Event over = ev(at_time(day, 17, 2, 0), 39, limit_p1(3, 6, false));
        put_limit_value(over, 123456);  // 12.3456 mg/L
        E.push_back(over);
    }
}

DayResult make_day(uint32_t seed, const DateTime& day, const DateTime& now) {
    DayResult r;
    const int64_t dn = day_number(day.year, day.month, day.day);
    // A generator of its own for each day makes the day independent of how many days are built
    // before it.
    Rng rng(uint64_t(seed) * 1000003ULL + uint64_t(dn));
    auto& E = r.events;

    if (dn % 5 == 0) E.push_back(ev(at_time(day, 0, 0, rng.range(1, 9)), 6));
    // The draws of the random numbers keep this order: measurements, the run, the occasional events.
    add_measurements(E, rng, day, dn);
    const int program = add_program_run(r, rng, day, dn, now);
    add_occasional_events(E, rng, day, dn, program);
    // Stable, so events of the same second stay in the order they were added, which their later
    // numbering then records.
    std::stable_sort(E.begin(), E.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    // The builders add most events without looking at now, so the future is cut off here in one
    // place.
    E.erase(std::remove_if(E.begin(), E.end(), [&](const Event& e) { return now < e.at; }), E.end());
    return r;
}

}  // namespace

// Expects p from 1 upwards. Registers not set below stay 0, and the single-program cases spread
// the optional features over different programs.
ProgramRegisters make_program(int p) {
    ProgramRegisters r{};
    static constexpr int kModes[kPrograms] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 3, 1, 2};
    const int mode = kModes[(p - 1) % kPrograms];
    r[0] = uint16_t(p);
    r[kMode] = uint16_t(mode);
    switch (mode) {
        // Program 7 gets 60 + 15 * 3 = 105, program 8 gets 60 and program 11 the fixed 90.
        case 1: case 4: case 7: case 8: r[kModeParam] = uint16_t(p == 11 ? 90 : 60 + 15 * (p % 4)); break;
        case 3: case 6: r[kModeParam] = uint16_t(10 * p); break;
        case 5: r[kModeParam] = 12; break;
        default: r[kModeParam] = 0; break;
    }
    r[kFillMode] = uint16_t(p % 3 == 0 ? 1 : 2);
    r[kFillValue] = uint16_t(r[kFillMode] == 1 ? 120 : 2);
    r[kRuns] = uint16_t(p % 4);
    if (p % 5 == 0) {
        r[kStartMode] = 1;
        r[kStartDay] = 1; r[kStartDay + 1] = 3; r[kStartDay + 2] = 2026; r[kStartDay + 3] = 6; r[kStartDay + 4] = 30;
    }
    if (mode == 7) r[kRwaDivider] = 4;
    if (p == 6) r[kChain] = 7;
    if (p == 8) {
        r[kEndSet] = 1;
        r[kEndDay] = 31; r[kEndDay + 1] = 12; r[kEndDay + 2] = 2027; r[kEndDay + 3] = 23; r[kEndDay + 4] = 59;
    }
    r[kBottleCount] = uint16_t(p % 2 ? 24 : 12);
    if (p == 9) { r[kFirstBottle] = 3; r[kLastBottle] = 10; }
    if (p == 10) { r[kCombiOn] = 1; r[kCombiInterval] = 30; r[kCombiFill] = 10; }
    if (p == 2 || p == 12) {
        r[kQuantityLow] = uint16_t(p == 2 ? 44 : 16);  // 300 + 256 * 1, 16 + 256 * 2
        r[kQuantityHigh] = uint16_t(p == 2 ? 1 : 2);
        r[kQtOn] = 1; r[kQtMin] = 5; r[kQtMax] = uint16_t(p == 2 ? 60 : 0);
    }
    if (p == 3 || p == 6) { r[kOverflowMax] = 20; r[kOverflowMode] = uint16_t(p == 3 ? 1 : 2); }
    if (p == 1) r[kOverflowMax] = 5;  // time mode: never described
    if (p == 4) { r[kCompositeOn] = 1; r[kCompositeEvery] = 4; }
    if (p == 5) r[kPause] = 15;
    if (p == 7) r[kSerial] = 3;
    if (p == 10) r[kRwaMode] = 8;
    return r;
}

// Compares neighbours, so the list must be sorted by time. The five end-of-run events at 20:00:10
// get 0, 1, 2, 3 and 4.
void number_within_second(std::vector<Event>& events) {
    for (size_t i = 0; i < events.size(); ++i)
        events[i].order = (i > 0 && events[i - 1].at == events[i].at) ? uint8_t(events[i - 1].order + 1) : 0;
}

History make_history(uint32_t seed, int days, const DateTime& last_day, const DateTime& now) {
    History h;
    // Three days ending on the 10th are built as the 8th, 9th and 10th; 0 days leave the history
    // empty.
    for (int d = days - 1; d >= 0; --d) {
        DateTime day = add_days(last_day, -d);
        day.hour = day.minute = day.second = 0;
        DayResult r = make_day(seed, day, now);
        // Appending keeps the whole list sorted, since a day's events lie between 00:00:01 and
        // 23:15:00 of its own date.
        h.events.insert(h.events.end(), r.events.begin(), r.events.end());
        // A run that has not begun by now leaves the bottles of the day before as the current
        // ones.
        if (r.has_run && !(now < r.start.at)) {
            h.program_starts.push_back(r.start);
            bool ended = !(now < r.set.at);
            if (ended) h.bottle_sets.push_back(r.set);
            // Current bottles: what has been filled by now in the latest run.
            h.current_bottles = r.bottles;
            h.active_program = ended ? 0 : r.start.program;
        }
    }
    number_within_second(h.events);
    return h;
}

}  // namespace samplersim
