// "/metrics" through the web server: what a local monitoring client gets, parsed by the
// prometheus_client text parser, and what every other client gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "app/metrics.h"
#include "collector/attempts.h"
#include "dataout/apitokens.h"
#include "devicedata/connections.h"
#include "foundation/globals.h"
#include "integration/webui/httpclient.h"
#include "support/tempfolder.h"
#include "webui/webroutes.h"
#include "webui/webserver.h"

namespace velt {
namespace {

using namespace testhttp;

// The parser's view of a text: one line per sample, or "parse error: ...".
std::set<std::string> parsed(const std::string& text) {
    // The text goes through a file because popen with "r" gives only the command's output, so its
    // input has to come from a redirection.
    testsupport::tempfolder dir;
    testsupport::writefile(dir / "m.txt", text);
    // VELT_SOURCE_DIR has to be set when the tests run: a std::string cannot be built from the
    // null that getenv returns otherwise.
    const std::string cmd = "/usr/bin/python3 " + std::string(std::getenv("VELT_SOURCE_DIR")) +
                            "/tests/integration/collector/parsemetrics.py < " + (dir / "m.txt");
    // A set, so that comparisons don't depend on the order in which the samples are written.
    std::set<std::string> lines;
    FILE* p = ::popen(cmd.c_str(), "r");
    // Null means that the pipe or the child process could not be made. If the shell starts but
    // finds no interpreter, the stream just ends without data and the result is an empty set.
    if (!p) return {"popen failed"};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    // Splits at newlines, skips empty lines and keeps a last line that has no newline. For
    // "a\n\nb" the loop inserts "a" (0 to 1), skips the empty piece at 2, takes "b" up to the end,
    // and stops with `at` at 5.
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (end > at) lines.insert(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The collection state and facts keep their defaults, and the cases set just the fields they are
// about.
fleetrow row(std::string name, std::string serial, std::string address) {
    fleetrow r;
    r.name = std::move(name);
    r.serial = std::move(serial);
    r.address = std::move(address);
    return r;
}

// Twelve attempts, three failures. A plain function, so that the fixture can hand it to the server
// side as the source of the totals.
collecttotals sometotals() { return {12, 3}; }

TEST(metrics, textparsesasprometheus) {
    // The labels hold what the text format has to escape (quotes, a backslash, a newline), a
    // character outside ASCII and an empty serial.
    std::vector<fleetrow> rows = {row("Kläranlage \"Nord\"", "SK4-1", "10.0.0.5:23"),
                                  row("back\\slash\nline", "", "pumpe.example:2323")};
    // Times are in milliseconds and the samples in seconds: 1767000012345 becomes 1767000012.345,
    // and the duration 12345 becomes 12.345. The battery's 1184 hundredths become 11.84 volts.
    rows[0].collect.lastattempt = 1767000000000;
    rows[0].collect.lastsuccess = 1767000012345;
    rows[0].collect.lastduration = 12345;
    rows[0].facts.batteryhundredths = 1184;
    // This row has no success, duration or battery value. Its success time is still expected, as
    // 0.0, while the duration and battery samples have to be absent.
    rows[1].collect.consecutivefailures = 4;
    const std::set<std::string> got = parsed(metricstext(rows, {12, 3}));
    // Labels are written here as the parser script prints them: the umlaut as the four characters
    // \xe4, a backslash doubled, a newline as \n, and quotes unchanged.
    const std::string a = "address=10.0.0.5:23,name=Kl\\xe4ranlage \"Nord\",serial=SK4-1";
    const std::string b = "address=pumpe.example:2323,name=back\\\\slash\\nline,serial=";
    const std::set<std::string> want = {
        "gauge veltconnect_samplers {} 2.0",
        "counter veltconnect_collection_attempts_total {} 12.0",
        "counter veltconnect_collection_failures_total {} 3.0",
        "gauge veltconnect_sampler_last_success_timestamp_seconds {" + a + "} 1767000012.345",
        "gauge veltconnect_sampler_last_success_timestamp_seconds {" + b + "} 0.0",
        "gauge veltconnect_sampler_consecutive_failures {" + a + "} 0.0",
        "gauge veltconnect_sampler_consecutive_failures {" + b + "} 4.0",
        "gauge veltconnect_sampler_last_duration_seconds {" + a + "} 12.345",
        "gauge veltconnect_sampler_battery_volts {" + a + "} 11.84",
    };
    // Comparing whole sets also catches a sample that should not be there, such as a battery value
    // for the second row.
    EXPECT_EQ(got, want);
}

TEST(metrics, totalsoftherecordssincethestart) {
    testsupport::tempfolder dir;
    collector::attemptstore store(dir.path());
    const int64_t start = 1767000000000;
    struct rec { int64_t at; collector::attemptresult result; };
    // The first record starts one millisecond too early but ends at start + 4, so it shows that
    // the start of an attempt decides, not its end. The second lies exactly on the limit and has
    // to count.
    for (const rec& r : {rec{start - 1, collector::attemptresult::failed}, rec{start, collector::attemptresult::ok},
                         rec{start + 10, collector::attemptresult::timeout},
                         rec{start + 20, collector::attemptresult::skipped},
                         rec{start + 30, collector::attemptresult::refused}}) {
        collector::attempt a;
        a.start = r.at;
        a.end = r.at + 5;
        a.address = "127.0.0.1:23";
        a.result = r.result;
        ASSERT_TRUE(store.append(a));
    }
    // Reads the totals back from the folder alone; the store object is not passed.
    const collecttotals t = recordedtotals(dir.path(), start);
    // Four of the five records count, the skipped one among them. Of the three that are not ok,
    // only two are failures.
    EXPECT_EQ(t.attempts, 4u);
    EXPECT_EQ(t.failures, 2u);
}

class metricsserver : public ::testing::Test {
protected:
    // Settings and connections are program-wide state, so they are filled before the server starts
    // and can answer a request. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        process().appdatadir = dir.path();
        connections().load(dir.path());
        connections().addorupdate("127.0.0.1:2323", "admin", "sampler", 0);
        connections().setserial("127.0.0.1:2323", "SK4-20417");
        // The folder name is the serial with its dash turned into an underscore. The test expects
        // the name label "Werk 1", without the newline of the file.
        dir.write("dev_SK4_20417/devname.txt", "Werk 1\n");
        setcollecttotalssource(sometotals);
        installmetrics();
        port = startserver(server);
        ASSERT_NE(port, 0);
    }
    // The server stops first, so that no request is being answered while the totals source and the
    // connection are taken away.
    void TearDown() override {
        server.stop();
        setcollecttotalssource(nullptr);
        connections().remove("127.0.0.1:2323");
    }
    // Declared before the server and therefore destroyed after it.
    testsupport::tempfolder dir;
    webserver server;
    int port = 0;
};

TEST_F(metricsserver, localclientsonly) {
    const std::string local = request(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // rfind with position 0 tests for a prefix, here the whole status line.
    ASSERT_EQ(local.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << local;
    EXPECT_NE(local.find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"), std::string::npos);
    const std::set<std::string> got = parsed(body(local));
    EXPECT_TRUE(got.count("counter veltconnect_collection_attempts_total {} 12.0")) << *got.begin();
    EXPECT_TRUE(got.count("gauge veltconnect_sampler_consecutive_failures "
                          "{address=127.0.0.1:2323,name=Werk 1,serial=SK4-20417} 0.0"));
    // Another computer with a token of the data API is served like a local client.
    const tokenchange added = addapitoken(dir.path(), "monitor", 100);
    ASSERT_TRUE(added.ok) << added.error;
    const std::string remote = request(port, "GET /metrics HTTP/1.1\r\nHost: gateway.example\r\nAuthorization: Bearer " +
                                                 added.token + "\r\n\r\n", "127.0.0.2");
    ASSERT_EQ(remote.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << remote;
    EXPECT_EQ(parsed(body(remote)), got);
    // Without a token, with a wrong one, from a page of another host name (rebinding), and a
    // write: refused.
    struct refused {
        const char* raw;
        const char* bind;
        const char* status;
    };
    // The third request comes from the local address and differs from the accepted one only in its
    // Host, so the address alone must not be enough. The fourth is local in both, which leaves the
    // method as the reason for 405.
    for (const refused& r : {refused{"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "127.0.0.2", "401"},
                             refused{"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer vct_x\r\n\r\n",
                                     "127.0.0.2", "401"},
                             refused{"GET /metrics HTTP/1.1\r\nHost: evil.example\r\n\r\n", "", "401"},
                             refused{"POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", "",
                                     "405"}}) {
        const std::string reply = request(port, r.raw, r.bind);
        EXPECT_EQ(reply.rfind(std::string("HTTP/1.1 ") + r.status, 0), 0u) << r.raw << reply;
        // A refusal must not carry samples in its body either; their names all begin with this
        // prefix.
        EXPECT_EQ(reply.find("veltconnect_"), std::string::npos);
    }
}

}  // namespace
}  // namespace velt
