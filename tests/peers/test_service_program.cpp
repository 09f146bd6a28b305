// The test service program in a process of its own, with its descriptors limited: more
// connections come than it has descriptors for. It takes what it can, says once that it is out
// of them, uses no processor while it waits, and takes the next one as soon as one frees.
#include "base/ErrorList.h"
#include "message/Buffer.h"
#include "message/Messages.h"
#include "peers/ServiceFraming.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The environment of a service that runs out of descriptors. Built with the sanitizers, its
// vptr check looks at an object's type the first time a call site meets it, through a pipe;
// with no descriptor left for the pipe it reports a sound object as one of the wrong type,
// and the report ends the program. So that report alone is suppressed, by a file naming that
// check and no other (a suppression that names it turns it off for the whole process): every
// other report still ends the run and shows in its log, its frames unsymbolised when no
// descriptor is left for the symboliser, and the same code's types are checked in-process by
// the service's other tests. Without the sanitizers nothing reads the variable.
std::vector<std::string> outOfDescriptorsEnvironment() {
    std::vector<std::string> env;
    std::string ubsan = "UBSAN_OPTIONS=";
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "UBSAN_OPTIONS=", 14) == 0)
            ubsan = std::string(*e) + ":";
        else
            env.push_back(*e);
    }
    env.push_back(ubsan + "suppressions=" VK_OUT_OF_DESCRIPTORS_SUPPRESSIONS);
    return env;
}

// The program, started with its descriptors limited to `descriptors`; what it writes on its
// standard error stream is read as it comes.
class LimitedService {
  public:
    LimitedService(rlim_t descriptors, const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> all{VK_TESTSERVICE, "--port=0"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = outOfDescriptorsEnvironment();
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            const rlimit limit{descriptors, descriptors};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || dup2(fds[1], 2) < 0) _exit(127);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
        m_err = fds[0];
        // Its first line names the port: "vk_testservice: listening on 127.0.0.1:N".
        const std::string first = waitFor("listening on", 10);
        const size_t colon = first.rfind(':');
        if (colon != std::string::npos) port = uint16_t(std::atoi(first.c_str() + colon + 1));
    }
    ~LimitedService() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_err >= 0) close(m_err);
    }

    // The first line of its log from here on that holds the text, waiting up to that many
    // seconds for it; empty when none came.
    std::string waitFor(const std::string& text, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            for (; m_seen < m_lines.size(); ++m_seen)
                if (m_lines[m_seen].find(text) != std::string::npos) return m_lines[m_seen++];
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || !readSome(int(left.count()))) return "";
        }
    }
    // Every line of its log so far that holds the text.
    size_t count(const std::string& text) {
        while (readSome(0)) {
        }
        size_t n = 0;
        for (const std::string& l : m_lines) n += l.find(text) != std::string::npos;
        return n;
    }
    // Its whole log so far, for a failure's message.
    std::string all() {
        while (readSome(200)) {
        }
        std::string out;
        for (const std::string& l : m_lines) out += l + "\n";
        return out;
    }
    // The processor time it has taken so far, in seconds.
    double processorSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after its name, which may hold blanks: state is the third, utime the 14th.
        std::istringstream rest(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i >= 14) ticks += std::atof(field.c_str());
        return ticks / double(sysconf(_SC_CLK_TCK));
    }

    uint16_t port = 0;

  private:
    // Reads what has come within ms; false when nothing did.
    bool readSome(int ms) {
        pollfd p{m_err, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(m_err, buf, sizeof buf);
        if (n <= 0) return false;
        m_partial.append(buf, size_t(n));
        for (size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_partial;
    std::vector<std::string> m_lines;
    size_t m_seen = 0;
};

// The link's log-on as a client's first frame.
std::vector<uint8_t> logOnFrame() {
    ErrorList errors;
    Buffer b(int32_t(ServiceFraming::kMaxFrame), &errors);
    const Clogin_begin begin(String(""), String(""), String("7"), String(""));
    encodeHeader(begin, b);
    (void)encodeBody(b, begin);
    ServiceFraming framing;
    return testbytes::frameBytes(
        0, framing.frame(std::vector<uint8_t>(b.start(), b.start() + b.size())));
}

// Twice as many connections as it has descriptors, every slot open to them (as many lines not
// logged on, from one address, as there are slots), or none (each is refused and told): it
// takes what its descriptors allow, and the
// rest wait in the system's queue while it takes no processor to speak of. Once the first ones hang
// up, the last one comes through and is answered.
TEST(ServiceProgram, OutOfDescriptorsItWaitsForOneWithoutSpinning) {
    constexpr rlim_t kDescriptors = 64;
    constexpr int kConnections = 2 * int(kDescriptors);
    const std::vector<std::vector<std::string>> runs = {
        {"--slots=1024", "--log-on-pool=1024", "--per-address=1024"}, {"--slots=0"}};
    for (const std::vector<std::string>& options : runs) {
        SCOPED_TRACE(options[0]);
        LimitedService service(kDescriptors, options);
        ASSERT_NE(service.port, 0) << "it started";
        std::vector<int> held;
        for (int i = 0; i < kConnections; ++i) {
            held.push_back(connect_loopback(service.port));
            ASSERT_GE(held.back(), 0);
        }
        ASSERT_NE(service.waitFor("cannot accept", 10), "") << "it ran out and said so";
        const double before = service.processorSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double used = service.processorSeconds() - before;
        EXPECT_LT(used, 0.5) << "seconds of processor time in 5 seconds of waiting";
        EXPECT_EQ(service.count("cannot accept"), 1u) << "said once";

        // The first ones go: their descriptors take the ones waiting, the last among them.
        for (int i = 0; i < kConnections - 1; ++i) ::close(held[size_t(i)]);
        const std::vector<uint8_t> logOn = logOnFrame();
        ASSERT_EQ(::send(held.back(), logOn.data(), logOn.size(), MSG_NOSIGNAL),
                  ssize_t(logOn.size()));
        pollfd p{held.back(), POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 10000), 1) << "the last one is answered";
        uint8_t reply[64];
        const ssize_t got = ::recv(held.back(), reply, sizeof reply, MSG_DONTWAIT);
        EXPECT_GT(got, 0) << std::strerror(errno) << "; its log:\n" << service.all();
        ::close(held.back());
        EXPECT_EQ(service.count("runtime error"), 0u) << service.all();
        EXPECT_EQ(service.count("Sanitizer"), 0u) << service.all();
    }
}

} // namespace
