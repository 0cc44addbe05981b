// The state of the communicatorthread: the connection to one sampler (USB or TCP), the register
// image and memories read from it, and the mirrored display.
//
// Everything here runs on the communicatorthread, one command at a time. Other threads only set
// `cancelconnect`, watch the change marks `reloaded` and `displaychanged`, read `programchanged`
// and the display (displayimage()), and raise the panel refresh (keeppanelalive()). How a
// connect ended reaches its poster through the connect's ticket.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/image.h"
#include "device/outlets.h"
#include "device/transport.h"
#include "foundation/changemark.h"
#include "foundation/workercommands.h"

namespace velt {

class serialport;
class tcpclient;

enum class conntype : int { none = 0, usb = 1, tcp = 2 };

class communicator {
public:
    // Register image: 14000 device registers of 16 bits, low byte first, in a 40000-byte area.
    static constexpr std::size_t kregisters = 14000;
    static constexpr std::size_t kimagebytes = 40000;
    static constexpr std::size_t klog1bytes = 49152;
    static constexpr std::size_t klog2bytes = 32768;
    static constexpr std::size_t kbottlebytes = 65536;
    static constexpr std::size_t kdisplaybytes = 1024;
    static constexpr int kdisplaywidth = 128;
    static constexpr int kdisplayheight = 64;
    static constexpr std::uint32_t kpixelon = 0xFFFFFF;
    static constexpr std::uint32_t kpixeloff = 0x0000FE;
    static constexpr std::size_t kblockbytes = 480;
    static constexpr std::size_t kmaxblocks = 1000;
    static constexpr std::uint16_t kconsoleport = 23;

    communicator();
    ~communicator();
    communicator(const communicator&) = delete;
    communicator& operator=(const communicator&) = delete;

    // --- commands of the communicatorthread ---
    // Connects and reads the device; true when it was read (or was connected already). The
    // tickets of what the read handed on are in lastmerge and lastsync afterwards.
    bool connect(const cmd::connect& how);
    void disconnect();
    bool reload();
    bool reloadreg();
    bool sendprogs();
    // 1350 registers (2700 bytes, low byte first) into the program area 8000-9349.
    bool loadsavedprogram(std::span<const std::uint8_t> image);
    // `count` registers (2 * count bytes) into registers first ... first + count - 1, then written.
    bool writeregsptr(std::uint32_t first, std::uint32_t count, std::span<const std::uint8_t> values);
    bool setdevicename(const std::string& name);
    bool setpctime();
    void reboot();
    void restartusb();
    bool resetwebserver();
    bool changeuserpass(const std::string& user, const std::string& password);
    bool key(const std::string& name);
    // The display refresh, run after each batch of commands; true when it read the display.
    bool periodic();

    // --- console (also used by the firmware and file-transfer steps) ---
    bool usbconnect();
    bool tcpconnect(const std::string& host, const std::string& user, const std::string& password, bool traffic);
    // The console login, on the TCP link in use (a new one when there is none). A failure leaves
    // its reason in loginproblem().
    bool tcplogin(const std::string& host, const std::string& user, const std::string& password,
                  bool quiet, bool loginonly, bool traffic);
    bool sendline(const std::string& text);
    connectproblem loginproblem() const { return loginproblem_; }

    // --- block transfer, over the link in use ---
    // The device's two memories; each link reads them with selectors of its own.
    enum class memory { registers, data };
    // `dest` must hold the length rounded up to whole blocks of 480 bytes (a TCP read's unit).
    bool readmemory(memory m, std::uint32_t address, std::uint32_t length, std::span<std::uint8_t> dest);
    // A register write with four attempts; count is at most 10.
    bool writeregisters(std::uint32_t reg, std::uint32_t count);

    // The bytes of the connection in use; nullptr without one.
    transport* port();

    // --- register image ---
    std::uint16_t reg(std::uint32_t r) const;
    void setreg(std::uint32_t r, std::uint16_t value);
    const std::vector<std::uint8_t>& registerimage() const { return image_; }

    // --- panel (read from other threads) ---
    // Raises the refresh to 150 reads unless it runs without end.
    void keeppanelalive();
    int refreshcount() const { return refresh_.load(); }
    // A copy of the 128 x 64 picture "display".
    image displayimage() const;

    static int keycode(const std::string& name);
    // Paints 1024 bytes of display memory into a 128 x 64 picture (row 0 at the top).
    static void drawdisplay(std::span<const std::uint8_t> memory, std::vector<std::uint32_t>& pixels);

    // Written on the communicatorthread only; pages read the connection through linkinfo().
    std::atomic<conntype> type{conntype::none};
    std::string connectionname;
    std::string connectionline;
    std::string serialnumber;
    std::string devicename;
    std::string savedhost, saveduser, savedpassword;

    // A copy of the connection's identity for other threads (type, address, serial, name, and
    // the console account of a TCP connection).
    struct identity {
        conntype type = conntype::none;
        std::string address;
        std::string serial;
        std::string name;
        std::string user;
        std::string password;
        // Of the connect's first read: the device clock minus the PC's (seconds; none when the
        // registers held no valid time) and the bytes received from the device.
        std::optional<std::int64_t> clockdifference;
        std::uint32_t readbytes = 0;
    };
    identity linkinfo() const;

    // The data manager's merge of the last device read and the FTP read after the last TCP read
    // (empty when there was none since the last connect).
    ticket<bool> lastmerge;
    ticket<bool> lastsync;
    // Why the last connect's TCP login failed (empty after a success, a cancel or over USB).
    std::optional<connectproblem> lastproblem;

    // Ends the connect under way or the one posted next. Whoever posts a connect lowers it first,
    // so a cancel while the connect still waits in the queue is kept; a connect lowers it when
    // it ends.
    std::atomic<bool> cancelconnect{false};
    changemark reloaded;  // the device's data were read again
    std::atomic<bool> programchanged{false};
    changemark displaychanged;

private:
    connectproblem loginproblem_ = connectproblem::failed;  // of the last failed login

    // The connection in use: its transport and what its protocol does its own way (devicelinks.h).
    class link;
    class usblink;
    class tcplink;
    struct readarea;
    struct readplan;
    enum class readmode { first, reload, registersonly };

    // A waiting loop ends: the connect was cancelled or the program stops.
    bool stopping() const;
    bool deviceread(readmode mode);
    // One pass of the serial port search; true with `port` open on a sampler.
    bool devicesearch(serialport& port, bool allports);
    bool usbread(serialport& port, int selector, std::uint32_t address, std::uint32_t length,
                 std::span<std::uint8_t> dest);
    bool usbfindanswer(serialport& port, std::uint32_t length, std::span<std::uint8_t> dest, bool& done);
    bool usbwrite(serialport& port, std::uint32_t reg, std::uint32_t count);
    bool tcpread(tcpclient& port, int selector, std::uint32_t address, std::uint32_t length,
                 std::span<std::uint8_t> dest);
    bool tcpwrite(tcpclient& port, std::uint32_t reg, std::uint32_t count);
    // The TCP link in use, or nullptr.
    tcplink* tcpsession();
    bool reconnecttcp();
    bool waitline(tcpclient& port, const char* text, int cycles);
    void writetrafficlog(tcpclient& port);
    void takeidentity();
    // The device clock of the registers just read against the PC's.
    void takeclock();
    // Progress of a device read, reported as numbers through the outlets.
    void startprogress();
    void beginreadprogress(std::uint32_t total);
    // `partial`: bytes of the read under way that are in so far.
    void reportprogress(std::uint32_t partial);
    // One read of `length` bytes is complete.
    void readin(std::uint32_t length);
    void endprogress();
    void readsdone(std::uint32_t bytesin, std::uint32_t since);
    void loginline(tcpclient& port, const std::string& command);
    void close();

    std::unique_ptr<link> link_;
    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> log1_, log2_, bottles_;

    // How far a device read is.
    struct progressstate {
        bool on = false;
        std::uint32_t start = 0;      // the connect or reload began
        std::uint32_t readstart = 0;  // its device read began
        std::uint32_t total = 0;      // bytes the device read takes
        std::uint32_t done = 0;       // bytes of its completed reads
        std::uint32_t reported = 0;   // the most reported so far (never goes back)
    } progress_;

    std::atomic<int> refresh_{0};
    std::uint32_t nextread_ = 0;
    std::array<std::uint8_t, kdisplaybytes> displaycopy_{};
    mutable std::mutex displaylock_;  // guards display_
    // Guards the writes of connectionname, serialnumber and devicename (made on the
    // communicatorthread) against linkinfo() on other threads.
    mutable std::mutex identitylock_;
    std::optional<std::int64_t> clockdifference_;  // guarded by identitylock_
    std::uint32_t readbytes_ = 0;                  // guarded by identitylock_
    image display_;
};

}  // namespace velt
