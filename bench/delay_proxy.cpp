// A TCP relay on 127.0.0.1 that holds every chunk it forwards for a fixed
// time in each direction: a network with a round trip of twice that delay,
// made without privileges or kernel modules, for the TCP benchmarks.
// Optionally it also limits each direction to a bandwidth (--kbit), and
// counts what crossed it (--counts FILE: one line per connection when it
// ends, "up_chunks down_chunks round_trips up_bytes down_bytes"; a round
// trip is a burst of chunks from the client that follows an answer of the
// server, so waiting for an answer is what it counts).
// Prints the port it listens on, then serves until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Settings
{
    int target = 0;
    std::chrono::microseconds delay{0};
    long kbitPerSecond = 0; // 0: no limit
    const char *countsFile = nullptr;
};

// What crossed one connection, both ways.
struct Counts
{
    std::atomic<long> chunks[2]{0, 0};
    std::atomic<long> bytes[2]{0, 0};
    std::atomic<long> roundTrips{0};
    std::atomic<int> lastDirection{1}; // as if the server had spoken first

    void add(int direction, size_t size)
    {
        chunks[direction] += 1;
        bytes[direction] += static_cast<long>(size);
        if (lastDirection.exchange(direction) != direction && direction == 0)
            ++roundTrips;
    }
};

struct Chunk
{
    Clock::time_point due;
    std::string bytes; // empty: the sender closed
};

// One direction of one connection: a reader stamps chunks, a writer sends
// each when it is due.
class Pipe
{
public:
    Pipe(int from, int to, int direction, const Settings &settings, Counts &counts)
        : m_from(from), m_to(to), m_direction(direction), m_settings(settings), m_counts(counts)
    {
    }

    void read()
    {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(m_from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0)
                m_counts.add(m_direction, static_cast<size_t>(n));
            push(n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string());
            if (n <= 0)
                return;
        }
    }

    void write()
    {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_chunks.empty(); });
                // Taken out under the lock but slept on outside it, so the reader keeps stamping
                // new chunks meanwhile.
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            // An absolute time keeps the waits from adding up: with a 10 ms delay, chunks read at
            // 0 and 3 ms are due at 10 and 13 ms, not 10 and 20. One fixed delay keeps the queue
            // in due order.
            std::this_thread::sleep_until(chunk.due);
            // Only the sending half is shut, which passes the end on while the opposite direction
            // can still carry data.
            if (chunk.bytes.empty() || !sendAll(chunk.bytes)) {
                ::shutdown(m_to, SHUT_WR);
                return;
            }
        }
    }

private:
    void push(std::string bytes)
    {
        std::lock_guard lock(m_mutex);
        // A limited link sends one chunk after another, each taking its
        // size over the bandwidth; the delay comes on top.
        Clock::time_point sent = Clock::now();
        if (m_settings.kbitPerSecond > 0) {
            sent = std::max(sent, m_lineFree) +
                   std::chrono::microseconds(static_cast<long>(bytes.size()) * 8000 /
                                             m_settings.kbitPerSecond);
            m_lineFree = sent;
        }
        m_chunks.push_back({sent + m_settings.delay, std::move(bytes)});
        m_ready.notify_one();
    }

    bool sendAll(const std::string &bytes)
    {
        // A write may take only part of the bytes, so the loop goes on from the first unsent one.
        for (size_t sent = 0; sent < bytes.size();) {
            ssize_t n = ::write(m_to, bytes.data() + sent, bytes.size() - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    int m_from;
    int m_to;
    int m_direction; // 0: client to server
    const Settings &m_settings;
    Counts &m_counts;
    Clock::time_point m_lineFree{};
    // Guards m_chunks, which the reader fills while the writer drains it.
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Chunk> m_chunks;
};

int connectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Nagle's algorithm could hold small writes back until earlier ones are acknowledged, adding time
// beyond the set delay.
void noDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::mutex countsMutex;

void writeCounts(const Settings &settings, const Counts &counts)
{
    if (!settings.countsFile)
        return;
    std::lock_guard lock(countsMutex);
    if (FILE *file = std::fopen(settings.countsFile, "a")) {
        std::fprintf(file, "%ld %ld %ld %ld %ld\n", counts.chunks[0].load(),
                     counts.chunks[1].load(), counts.roundTrips.load(), counts.bytes[0].load(),
                     counts.bytes[1].load());
        std::fclose(file);
    }
}

void relay(int client, const Settings &settings)
{
    int server = connectTo(settings.target);
    if (server < 0) {
        ::close(client);
        return;
    }
    noDelay(client);
    noDelay(server);
    Counts counts;
    Pipe up(client, server, 0, settings, counts), down(server, client, 1, settings, counts);
    std::thread threads[] = {std::thread([&] { up.read(); }), std::thread([&] { up.write(); }),
                             std::thread([&] { down.read(); }), std::thread([&] { down.write(); })};
    for (auto &thread : threads)
        thread.join();
    ::close(client);
    ::close(server);
    writeCounts(settings, counts);
}

} // namespace

int main(int argc, char **argv)
{
    static Settings settings;
    bool usage = argc < 3;
    for (int i = 3; !usage && i < argc; i += 2) {
        if (i + 1 >= argc)
            usage = true;
        else if (std::strcmp(argv[i], "--kbit") == 0)
            settings.kbitPerSecond = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--counts") == 0)
            settings.countsFile = argv[i + 1];
        else
            usage = true;
    }
    if (usage) {
        std::fputs("usage: delay_proxy TARGET_PORT DELAY_MICROSECONDS [--kbit KBIT_PER_S] "
                   "[--counts FILE]\n",
                   stderr);
        return 2;
    }
    settings.target = std::atoi(argv[1]);
    settings.delay = std::chrono::microseconds(std::atol(argv[2]));

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("delay_proxy");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            std::perror("delay_proxy");
            return 1;
        }
        std::thread([=] { relay(client, settings); }).detach();
    }
}
