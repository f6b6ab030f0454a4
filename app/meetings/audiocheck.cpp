// ostrelin-audiocheck PATH MAX_MS MAX_BYTES: opens a fetched recording with libavformat as the
// session player will, in a process of its own, before the player is given the file. The
// player opens a file on the interface thread, and a crafted file of a few kilobytes (a sample
// table that claims millions of entries) keeps libavformat busy for a minute and makes it
// allocate gigabytes; here that costs only this process, which ends itself as soon as it has
// taken MAX_MS or allocated MAX_BYTES more than it started with. It sets no memory limit of
// the system's: an allocation refused there would make libavformat give up early and cheaply
// where the player's own open, which has no such limit, goes on.
//
// Exit 0 and "audio <ms>" when the file opened within the limits, holds an audio stream this
// FFmpeg can decode and named no other file or address to open (a playlist would make the
// player open them itself); exit 1 and a word why otherwise.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {
using Clock = std::chrono::steady_clock;

struct Watch {
    Clock::time_point deadline;
    int nestedOpens = 0;
};

int refuseNested(AVFormatContext *s, AVIOContext **, const char *, int, AVDictionary **) {
    static_cast<Watch *>(s->opaque)->nestedOpens++;
    return AVERROR(EPERM);
}

int pastDeadline(void *opaque) { return Clock::now() > static_cast<Watch *>(opaque)->deadline ? 1 : 0; }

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

    const auto start = Clock::now();
    Watch watch{start + std::chrono::milliseconds(maxMs)};
    std::atomic<long long> base{-1};
    std::thread([&base, deadline = watch.deadline, maxBytes] {
        base = dataBytes();
        for (;;) {
            if (Clock::now() > deadline) endNow("slow\n");
            const long long now = dataBytes();
            if (base < 0 || now < 0 || now - base > maxBytes) endNow("too_large\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }).detach();
    while (base < 0) std::this_thread::yield();  // measured before anything reads the file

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
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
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
