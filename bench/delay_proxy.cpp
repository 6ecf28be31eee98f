// A TCP relay on 127.0.0.1 that holds every chunk it forwards for a fixed
// time in each direction: a network with a round trip of twice that delay,
// made without privileges or kernel modules, for the import benchmark.
// Prints the port it listens on, then serves until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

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
    // Borrows both descriptors; relay closes them after joining its threads.
    Pipe(int from, int to, std::chrono::microseconds delay) : m_from(from), m_to(to), m_delay(delay)
    {
    }

    void read()
    {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(m_from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // End of stream and a read error both queue an empty string, the last chunk of this
            // direction. It waits its turn like data, so the close is delayed too.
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
        m_chunks.push_back({Clock::now() + m_delay, std::move(bytes)});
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
    std::chrono::microseconds m_delay;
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

void relay(int client, int target, std::chrono::microseconds delay)
{
    int server = connectTo(target);
    if (server < 0) {
        ::close(client);
        return;
    }
    noDelay(client);
    noDelay(server);
    // The threads refer to these two pipes, so both must live until the joins below. The sockets
    // are closed only after that, when no thread still uses them.
    Pipe up(client, server, delay), down(server, client, delay);
    std::thread threads[] = {std::thread([&] { up.read(); }), std::thread([&] { up.write(); }),
                             std::thread([&] { down.read(); }),
                             std::thread([&] { down.write(); })};
    for (auto &thread : threads)
        thread.join();
    ::close(client);
    ::close(server);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: delay_proxy TARGET_PORT DELAY_MICROSECONDS\n", stderr);
        return 2;
    }
    int target = std::atoi(argv[1]);
    // 5000 gives 5 ms each way, a round trip of 10 ms.
    std::chrono::microseconds delay(std::atol(argv[2]));

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so bind picks a free one and getsockname reads it back into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("delay_proxy");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    // Output to a pipe is buffered and the loop below normally runs until killed, so without the
    // flush a waiting script would not see the port.
    std::fflush(stdout);
    for (;;) {
        int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            std::perror("delay_proxy");
            return 1;
        }
        // Captured by value, because client is gone after this turn of the loop while the detached
        // thread runs on.
        std::thread([=] { relay(client, target, delay); }).detach();
    }
}
