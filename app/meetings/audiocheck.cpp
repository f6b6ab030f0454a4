// ostrelin-audiocheck PATH MAX_MS MAX_BYTES: opens a fetched recording with libavformat as the
// session player will, in a process of its own, before the player is given the file. The
// player opens a file on the interface thread, and a crafted file of a few kilobytes (a sample
// table that claims millions of entries) keeps libavformat busy for a minute and makes it
// allocate gigabytes; here that costs only this process, which ends itself as soon as it has
// taken MAX_MS of processor time or allocated MAX_BYTES more than it started with. Processor
// time, not the clock: on a busy machine a sound file waits for the processor here as long as
// it will in the player, and a long recording must not be refused for that. It sets no memory
// limit of the system's: an allocation refused there would make libavformat give up early and
// cheaply where the player's own open, which has no such limit, goes on.
//
// Exit 0 and "audio <ms>" when the file opened within the limits, holds an audio stream this
// FFmpeg can decode, named no other file or address to open (a playlist would make the player
// open them itself) and claims no more samples than the file can hold; exit 1 and a word why
// otherwise.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {
using Clock = std::chrono::steady_clock;

// Processor time of one thread, in milliseconds.
long long cpuMs(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Watch {
    long long maxCpuMs = 0;
    Clock::time_point deadline;  // a file that cannot even be read: a dead mount
    int nestedOpens = 0;
};

int refuseNested(AVFormatContext *s, AVIOContext **, const char *, int, AVDictionary **) {
    static_cast<Watch *>(s->opaque)->nestedOpens++;
    return AVERROR(EPERM);
}

// Asked by libavformat on the opening thread between reads.
int pastDeadline(void *opaque) {
    const auto *w = static_cast<Watch *>(opaque);
    return cpuMs(CLOCK_THREAD_CPUTIME_ID) > w->maxCpuMs || Clock::now() > w->deadline ? 1 : 0;
}

int refuse(const char *why) {
    std::printf("%s\n", why);
    return 1;
}

// The process's data and stack in bytes (/proc/self/statm), read without allocating.
long long dataBytes() {
    char buf[256];
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return -1;
    buf[n] = 0;
    char *at = buf;
    long long field = 0;
    for (int i = 0; i < 6; ++i) field = std::strtoll(at, &at, 10);  // size resident shared text lib data
    return field * ::sysconf(_SC_PAGESIZE);
}

// Big-endian 32 and 64 bits.
uint64_t be(const unsigned char *p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// The size and header length of the MP4 box whose header starts at p, with `room` bytes left
// for it (a 64-bit size follows the type when the size reads 1; 0 means up to the end); false
// when the header cannot be read or the box does not fit.
bool boxSize(const unsigned char *p, uint64_t room, uint64_t &size, int &headLen) {
    size = be(p, 4);
    headLen = 8;
    if (size == 1) {
        if (room < 16) return false;
        size = be(p + 8, 8);
        headLen = 16;
    } else if (size == 0) {
        size = room;
    }
    return size >= uint64_t(headLen) && size <= room;
}

// Whether the sample tables of an MP4 file (moov/trak/mdia/minf/stbl) claim no more samples
// than the file can hold: every sample takes at least a byte of it. Ten million samples
// claimed in a file of 25 KB open quickly here, but the player builds its own tables from
// that claim, on the interface thread, for seconds. True for files that are no MP4.
bool samplesFitTheFile(FILE *f, uint64_t fileBytes) {
    // The movie box, found among the top-level boxes without reading the media data.
    std::vector<unsigned char> moov;
    for (uint64_t at = 0; at + 8 <= fileBytes;) {
        unsigned char head[16] = {};
        if (fseeko(f, off_t(at), SEEK_SET) != 0 || fread(head, 1, 8, f) != 8) return true;
        if (be(head, 4) == 1 && fread(head + 8, 1, 8, f) != 8) return true;
        uint64_t size = 0;
        int headLen = 0;
        if (!boxSize(head, fileBytes - at, size, headLen)) return true;  // the demuxer judges that
        if (fseeko(f, off_t(at + uint64_t(headLen)), SEEK_SET) != 0) return true;
        if (std::memcmp(head + 4, "moov", 4) == 0) {
            if (size > (uint64_t(64) << 20)) return false;  // far beyond any recording's tables
            moov.resize(size_t(size - headLen));
            if (fread(moov.data(), 1, moov.size(), f) != moov.size()) return true;
            break;
        }
        at += size;
    }
    bool fits = true;
    // Walks the boxes in [p, end), descending into the containers on the way to stbl.
    auto walk = [&](auto &&self, const unsigned char *p, const unsigned char *end) -> void {
        while (fits && end - p >= 8) {
            uint64_t size = 0;
            int headLen = 0;
            if (!boxSize(p, uint64_t(end - p), size, headLen)) return;
            const unsigned char *body = p + headLen;
            const unsigned char *next = p + size;
            const auto is = [p](const char *type) { return std::memcmp(p + 4, type, 4) == 0; };
            if (is("trak") || is("mdia") || is("minf") || is("stbl")) {
                self(self, body, next);
            } else if (is("stsz") && next - body >= 12) {
                // version and flags, the size of every sample (0: each has its own), the count
                const uint64_t each = std::max<uint64_t>(be(body + 4, 4), 1);
                fits = be(body + 8, 4) * each <= fileBytes;
            } else if (is("stz2") && next - body >= 12) {
                fits = be(body + 8, 4) <= fileBytes;
            } else if (is("stsc") && next - body >= 8) {
                // chunks: first chunk, samples in each, description
                const uint64_t n = be(body + 4, 4);
                for (uint64_t i = 0; fits && i < n && uint64_t(next - body) >= 8 + (i + 1) * 12; ++i)
                    fits = be(body + 8 + i * 12 + 4, 4) <= fileBytes;
            } else if (is("stts") && next - body >= 8) {
                // runs of samples of one duration: count, duration
                const uint64_t n = be(body + 4, 4);
                uint64_t samples = 0;
                for (uint64_t i = 0; fits && i < n && uint64_t(next - body) >= 8 + (i + 1) * 8; ++i) {
                    samples += be(body + 8 + i * 8, 4);
                    fits = samples <= fileBytes;
                }
            }
            p = next;
        }
    };
    walk(walk, moov.data(), moov.data() + moov.size());
    return fits;
}

[[noreturn]] void endNow(const char *why) {
    (void)!::write(STDOUT_FILENO, why, std::strlen(why));
    ::_exit(1);
}
}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) return refuse("usage");
    const std::string path = argv[1];
    const long long maxMs = std::atoll(argv[2]);
    const long long maxBytes = std::atoll(argv[3]);
    if (path.empty() || maxMs <= 0 || maxBytes <= 0) return refuse("usage");
    // Processor time as a backstop to the watch below and to the client's own clock.
    const rlim_t seconds = rlim_t(maxMs / 1000 + 2);
    const rlimit cpu{seconds, seconds};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0) return refuse("limits");
    av_log_set_level(AV_LOG_QUIET);

    clockid_t opener{};
    if (pthread_getcpuclockid(pthread_self(), &opener) != 0) return refuse("limits");
    const auto start = Clock::now();
    const long long startCpu = cpuMs(opener);
    Watch watch{startCpu + maxMs, start + std::chrono::milliseconds(maxMs) * 20, 0};
    std::atomic<long long> base{-1};
    std::thread([&base, &watch, opener, maxBytes] {
        base = dataBytes();
        for (;;) {
            if (cpuMs(opener) > watch.maxCpuMs || Clock::now() > watch.deadline) endNow("slow\n");
            const long long now = dataBytes();
            if (base < 0 || now < 0 || now - base > maxBytes) endNow("too_large\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }).detach();
    while (base < 0) std::this_thread::yield();  // measured before anything reads the file

    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        const bool fits = fseeko(f, 0, SEEK_END) == 0 && samplesFitTheFile(f, uint64_t(std::max<off_t>(ftello(f), 0)));
        std::fclose(f);
        if (!fits) return refuse("inconsistent");
    }

    AVIOContext *io = nullptr;
    // The file protocol by name: a path is never read as another protocol's address.
    const AVIOInterruptCB interrupt{pastDeadline, &watch};
    if (avio_open2(&io, ("file:" + path).c_str(), AVIO_FLAG_READ, &interrupt, nullptr) < 0) return refuse("unreadable");
    AVFormatContext *fc = avformat_alloc_context();
    if (!fc) return refuse("memory");
    fc->pb = io;
    fc->opaque = &watch;
    fc->io_open = refuseNested;
    fc->interrupt_callback = interrupt;
    // The name only guides the guess of the format, as the player's own open does.
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return refuse("not_media");
    const bool info = avformat_find_stream_info(fc, nullptr) >= 0;
    const long long took = cpuMs(opener) - startCpu;
    if (watch.nestedOpens > 0) return refuse("names_other_files");
    if (!info) return refuse("not_media");
    if (took > maxMs) return refuse("slow");
    bool audio = false;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVCodecParameters *p = fc->streams[i]->codecpar;
        audio = audio || (p->codec_type == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(p->codec_id));
    }
    if (!audio) return refuse("not_audio");
    std::printf("audio %lld\n", static_cast<long long>(took));
    std::fflush(stdout);
    ::_exit(0);  // not through exit(): the watch thread still runs
}
