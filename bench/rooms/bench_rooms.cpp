// Relay benchmark of velgrim-rooms: the service runs in a child process pinned to one core and
// relays N two-player rooms, each player streaming pictures of about 2 kB at 10 a second
// through it to the other. Client threads on other cores stamp every picture with the time it
// was sent and note when the partner got it.
//
// Printed per round: the one-way latency through the service (p50/p99/p99.9), the share
// delivered, the service's CPU use and its allocations per relayed message (all of them:
// malloc, calloc, realloc and new, counted in the service process, with ENet's share). Then the
// same traffic between the pairs directly, without the service, and the difference: the
// latency the relay adds. Last the service's peak memory and whether the rounds agree.
//
//   bench_rooms [--rooms N] [--seconds S] [--rounds R] [--picture BYTES] [--rate PER_SECOND]
//               [--service-core C] [--threads T]
#include <enet/enet.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rooms/enet_memory.h"
#include "rooms/protocol.h"
#include "rooms/service.h"

// Every heap allocation of the process goes through these, so the service process can count
// them all (operator new ends in malloc too). Not under AddressSanitizer, which owns malloc.
#if defined(__SANITIZE_ADDRESS__)
#define VELGRIM_COUNT_ALLOCATIONS 0
#else
#define VELGRIM_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

#if VELGRIM_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void* memalign(size_t align, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

using Clock = std::chrono::steady_clock;
namespace r = velgrim::rooms;

uint64_t NowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// Pins the calling thread to a core and, where allowed, runs it in the real-time class, so the
// builds and tests sharing the machine do not stand in for the relay's own latency. (The
// kernel still keeps 5 % of each second for others: a service that needs more than 95 % of its
// core shows 50 ms stalls, which is the truth about a saturated relay.)
bool g_realtime = false;
bool PinTo(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  sched_param p{};
  p.sched_priority = 1;
  g_realtime = sched_setscheduler(0, SCHED_FIFO, &p) == 0;
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

struct Options {
  int rooms = 1000;
  double seconds = 5;
  int rounds = 2;
  int picture = 2000;
  double rate = 10;
  int serviceCore = 0;
  int threads = 4;
};

// What the service process shows the benchmark, in memory both processes share.
struct Shared {
  std::atomic<int> port{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> allocations{0};
  std::atomic<uint64_t> enetRequests{0};
  std::atomic<uint64_t> relayed{0};
};

[[noreturn]] void RunService(Shared* shared, const Options& o) {
  PinTo(o.serviceCore);
  r::UsePooledEnetMemory();  // as velgrim-rooms does
  r::ServiceConfig c;
  c.port = 0;
  c.core.maxPeers = static_cast<size_t>(2 * o.rooms + 16);
  c.core.maxRooms = static_cast<size_t>(o.rooms + 16);
  c.core.roomsPerAddress = 0;  // every benchmark player comes from 127.0.0.1
  c.peersPerAddress = ENET_PROTOCOL_MAXIMUM_PEER_ID;
  c.peerTimeoutMs = 30000;
  r::RoomService service(c, nullptr);
  std::string error;
  if (!service.Start(&error)) {
    std::fprintf(stderr, "bench_rooms: the service did not start: %s\n", error.c_str());
    shared->failed = true;
    _exit(1);
  }
  shared->port = service.port();
  while (!shared->stop.load(std::memory_order_relaxed)) {
    service.Step(1);
    shared->relayed.store(service.stats().relayed, std::memory_order_relaxed);
    shared->allocations.store(g_allocations.load(std::memory_order_relaxed), std::memory_order_relaxed);
    shared->enetRequests.store(r::PooledEnetMemoryStats().requests, std::memory_order_relaxed);
  }
  _exit(0);
}

// One-way latencies in microseconds, 0 .. 100 ms in 1 µs steps.
struct Histogram {
  std::vector<uint32_t> counts = std::vector<uint32_t>(100001, 0);
  uint64_t total = 0;
  void Add(uint64_t ns) {
    ++counts[std::min<uint64_t>(ns / 1000, counts.size() - 1)];
    ++total;
  }
  void Merge(const Histogram& h) {
    for (size_t i = 0; i < counts.size(); ++i) counts[i] += h.counts[i];
    total += h.total;
  }
  double PercentileMs(double p) const {
    uint64_t want = static_cast<uint64_t>(std::ceil(p / 100.0 * static_cast<double>(total)));
    uint64_t seen = 0;
    for (size_t i = 0; i < counts.size(); ++i)
      if ((seen += counts[i]) >= want && want > 0) return static_cast<double>(i) / 1000.0;
    return 0;
  }
};

struct Player {
  ENetPeer* out = nullptr;  // where its pictures go: the service, or the partner directly
  int index = 0;
  uint32_t viewId = 0;
  uint64_t nextSendNs = 0;
  bool connected = false, greeted = false, joined = false;
};

// One client thread's share of the players, on one ENet host.
struct Lane {
  ENetHost* host = nullptr;
  std::vector<Player> players;
  Histogram histogram;
  uint64_t sent = 0, received = 0;
  std::vector<uint8_t> picture;
};

constexpr size_t kPayloadOffset = 15;  // kind, actor, view, value count, value type, length

class Bench {
 public:
  explicit Bench(Options o) : o_(o) {}

  bool Relay(uint16_t port) {
    MakeLanes(false);
    ENetAddress service{};
    enet_address_set_host_ip(&service, "127.0.0.1");
    service.port = port;
    for (Lane& lane : lanes_)
      for (Player& p : lane.players) {
        p.out = enet_host_connect(lane.host, &service, r::kChannelCount, r::kConnectData);
        p.out->data = &p;
        enet_peer_timeout(p.out, 0, 30000, 30000);
      }
    // Connect and greet, then creators make their rooms, then partners join.
    if (!Setup([](Player& p) { return p.greeted; })) return false;
    for (int pass = 0; pass < 2; ++pass) {
      for (Lane& lane : lanes_)
        for (Player& p : lane.players)
          if (p.index % 2 == pass) {
            std::vector<uint8_t> b;
            r::Writer w(b);
            std::string name = "bench-" + std::to_string(p.index / 2);
            if (pass == 0)
              w.Kind(r::Kind::CreateRoom).Text(name).U8(2);
            else
              w.Kind(r::Kind::JoinRoom).Text(name);
            SendReliable(p.out, b);
          }
      if (!Setup([pass](Player& p) { return p.index % 2 != pass || p.joined; })) return false;
    }
    return true;
  }

  bool Direct() {
    MakeLanes(true);
    // Each player connects straight to its partner's host, which takes it as an incoming peer.
    std::vector<Player*> byIndex(static_cast<size_t>(2 * o_.rooms));
    for (Lane& lane : lanes_)
      for (Player& p : lane.players) byIndex[static_cast<size_t>(p.index)] = &p;
    for (Lane& lane : lanes_)
      for (Player& p : lane.players) {
        Player& partner = *byIndex[static_cast<size_t>(p.index ^ 1)];
        ENetAddress a{};
        enet_socket_get_address(LaneOf(partner).host->socket, &a);
        enet_address_set_host_ip(&a, "127.0.0.1");
        p.out = enet_host_connect(lane.host, &a, r::kChannelCount, r::kConnectData);
        p.out->data = &p;
        enet_peer_timeout(p.out, 0, 30000, 30000);
        p.viewId = 1001;
      }
    return Setup([](Player& p) { return p.connected; }, true);
  }

  // Streams for warm-up + the round's length, counting only the measured part.
  void Round(Histogram& out, uint64_t& sent, uint64_t& received) {
    const uint64_t start = NowNs();
    const uint64_t measureFrom = start + 1'000'000'000ull;
    const uint64_t until = measureFrom + static_cast<uint64_t>(o_.seconds * 1e9);
    const uint64_t period = static_cast<uint64_t>(1e9 / o_.rate);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < lanes_.size(); ++t) {
      threads.emplace_back([&, t] {
        PinTo(o_.serviceCore + 1 + static_cast<int>(t));
        Lane& lane = lanes_[t];
        lane.histogram = Histogram();
        lane.sent = lane.received = 0;
        for (Player& p : lane.players) p.nextSendNs = start + period * static_cast<uint64_t>(p.index) / (2 * o_.rooms);
        ENetEvent ev;
        for (uint64_t now = NowNs(); now < until + 200'000'000ull; now = NowNs()) {
          for (Player& p : lane.players)
            if (now >= p.nextSendNs && now < until) {
              p.nextSendNs += period;
              SendPicture(lane, p, now >= measureFrom);
            }
          int got = enet_host_service(lane.host, &ev, 1);
          while (got > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
              const uint64_t at = NowNs();
              if (ev.channelID == r::kStreamChannel && ev.packet->dataLength >= kPayloadOffset + 9 &&
                  ev.packet->data[kPayloadOffset + 8] == 1) {
                uint64_t sentAt;
                std::memcpy(&sentAt, ev.packet->data + kPayloadOffset, 8);
                lane.histogram.Add(at - sentAt);
                ++lane.received;
              }
              enet_packet_destroy(ev.packet);
            }
            got = enet_host_check_events(lane.host, &ev);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    out = Histogram();
    sent = received = 0;
    for (Lane& lane : lanes_) {
      out.Merge(lane.histogram);
      sent += lane.sent;
      received += lane.received;
    }
  }

  void Close() {
    for (Lane& lane : lanes_) {
      for (size_t i = 0; i < lane.host->peerCount; ++i)
        if (lane.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(&lane.host->peers[i], 0);
      enet_host_flush(lane.host);
      enet_host_destroy(lane.host);
    }
    lanes_.clear();
  }

 private:
  void MakeLanes(bool listen) {
    lanes_.assign(static_cast<size_t>(o_.threads), Lane());
    // Partners sit on different lanes, so every picture crosses threads.
    for (int i = 0; i < 2 * o_.rooms; ++i) {
      Player p;
      p.index = i;
      lanes_[static_cast<size_t>((i / 2 + i % 2) % o_.threads)].players.push_back(p);
    }
    for (Lane& lane : lanes_) {
      ENetAddress any{};
      enet_address_set_host_ip(&any, "127.0.0.1");
      any.port = 0;
      lane.host = enet_host_create(listen ? &any : nullptr, 2 * lane.players.size() + 1, r::kChannelCount, 0, 0);
      lane.host->duplicatePeers = ENET_PROTOCOL_MAXIMUM_PEER_ID;
      lane.picture.assign(static_cast<size_t>(o_.picture), 0x5a);
    }
  }
  Lane& LaneOf(const Player& p) {
    for (Lane& lane : lanes_)
      if (!lane.players.empty() && &p >= &lane.players.front() && &p <= &lane.players.back()) return lane;
    return lanes_[0];
  }
  static void SendReliable(ENetPeer* peer, const std::vector<uint8_t>& b) {
    enet_peer_send(peer, r::kReliableChannel, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
  }
  void SendPicture(Lane& lane, Player& p, bool measured) {
    std::vector<uint8_t>& pic = lane.picture;
    uint64_t now = NowNs();
    std::memcpy(pic.data(), &now, 8);
    pic[8] = measured ? 1 : 0;
    ENetPacket* packet = enet_packet_create(nullptr, kPayloadOffset + pic.size(), ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    uint8_t* d = packet->data;
    d[0] = static_cast<uint8_t>(r::Kind::Stream);
    std::memset(d + 1, 0, 4);
    std::memcpy(d + 5, &p.viewId, 4);
    d[9] = 1;
    d[10] = static_cast<uint8_t>(r::ValueType::Bytes);
    const uint32_t n = static_cast<uint32_t>(pic.size());
    std::memcpy(d + 11, &n, 4);
    std::memcpy(d + kPayloadOffset, pic.data(), pic.size());
    if (enet_peer_send(p.out, r::kStreamChannel, packet) < 0) enet_packet_destroy(packet);
    if (measured) ++lane.sent;
  }
  // Services every lane from this thread until done(p) holds for all players.
  template <class Done>
  bool Setup(Done done, bool direct = false) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      bool all = true;
      for (Lane& lane : lanes_)
        for (Player& p : lane.players) all = all && done(p);
      if (all) return true;
      if (Clock::now() > until) return false;
      for (Lane& lane : lanes_) {
        ENetEvent ev;
        while (enet_host_service(lane.host, &ev, 0) > 0) {
          auto* p = static_cast<Player*>(ev.peer->data);
          if (ev.type == ENET_EVENT_TYPE_CONNECT && p) {
            p->connected = true;
            if (!direct) {
              std::vector<uint8_t> b;
              r::Writer(b).Kind(r::Kind::Hello).U16(r::kProtocolVersion).Text("v1.0").Text("");
              SendReliable(ev.peer, b);
            }
          }
          if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            const auto kind = static_cast<r::Kind>(ev.packet->data[0]);
            if (p && kind == r::Kind::Welcome) p->greeted = true;
            if (p && kind == r::Kind::Joined) {
              r::Reader in(ev.packet->data + 1, ev.packet->dataLength - 1);
              in.U8();
              in.Text(r::kMaxNameBytes);
              in.U8();
              p->viewId = in.U32() * r::kViewsPerActor + 1;
              p->joined = true;
            }
            enet_packet_destroy(ev.packet);
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  Options o_;
  std::vector<Lane> lanes_;
};

struct RoundFigures {
  double p50, p99, p999, delivered, cpu, allocsPerMessage, enetPerMessage;
  uint64_t relayed;
};

double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < s.size()) {
    size_t sp = s.find(' ', at);
    fields.push_back(s.substr(at, sp - at));
    if (sp == std::string::npos) break;
    at = sp + 1;
  }
  // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
  return fields.size() > 12 ? (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK)) : 0;
}

long PeakKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    double v = std::atof(argv[i + 1]);
    if (a == "--rooms" && v >= 1 && v <= 2000) o->rooms = static_cast<int>(v);
    else if (a == "--seconds" && v > 0) o->seconds = v;
    else if (a == "--rounds" && v >= 1) o->rounds = static_cast<int>(v);
    else if (a == "--picture" && v >= 16 && v <= 30000) o->picture = static_cast<int>(v);
    else if (a == "--rate" && v > 0 && v <= 100) o->rate = v;
    else if (a == "--service-core" && v >= 0) o->serviceCore = static_cast<int>(v);
    else if (a == "--threads" && v >= 1 && v <= 16) o->threads = static_cast<int>(v);
    else return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: bench_rooms [--rooms N] [--seconds S] [--rounds R] [--picture BYTES] [--rate PER_SECOND] "
                 "[--service-core C] [--threads T]\n");
    return 2;
  }
  if (o.serviceCore + o.threads >= static_cast<int>(std::thread::hardware_concurrency())) {
    std::fprintf(stderr, "bench_rooms: needs %d cores (one for the service, %d for the players)\n", o.serviceCore + o.threads + 1,
                 o.threads);
    return 2;
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  enet_initialize();

  auto* shared = static_cast<Shared*>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (shared) Shared();
  pid_t child = fork();
  if (child == 0) RunService(shared, o);
  while (shared->port == 0 && !shared->failed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (shared->failed) return 1;

  {
    // Whether real-time priority is to be had here (each thread then sets its own).
    sched_param p{};
    p.sched_priority = 1;
    g_realtime = sched_setscheduler(0, SCHED_FIFO, &p) == 0;
    p.sched_priority = 0;
    sched_setscheduler(0, SCHED_OTHER, &p);
  }
  std::printf("velgrim-rooms relay: %d rooms, %d players, each streaming %.0f pictures/s of %d bytes; "
              "service pinned to core %d, players on %d threads%s\n",
              o.rooms, 2 * o.rooms, o.rate, o.picture, o.serviceCore, o.threads,
              g_realtime ? ", all at real-time priority" : " (no real-time priority here: other load shows in the tails)");
  Bench bench(o);
  if (!bench.Relay(static_cast<uint16_t>(shared->port.load()))) {
    std::fprintf(stderr, "bench_rooms: the rooms were not all set up within 60 s\n");
    kill(child, SIGKILL);
    return 1;
  }
  std::vector<RoundFigures> rounds;
  for (int round = 1; round <= o.rounds; ++round) {
    Histogram h;
    uint64_t sent = 0, received = 0;
    // The service's counters over the measured stretch (a second of warm-up comes first).
    uint64_t relayed0 = 0, allocs0 = 0, enet0 = 0;
    double cpu0 = 0;
    std::thread marks([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      relayed0 = shared->relayed;
      allocs0 = shared->allocations;
      enet0 = shared->enetRequests;
      cpu0 = CpuSeconds(child);
    });
    auto t0 = Clock::now() + std::chrono::seconds(1);
    bench.Round(h, sent, received);
    marks.join();
    uint64_t relayed = shared->relayed - relayed0;
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = (CpuSeconds(child) - cpu0) / wall;
    RoundFigures f{h.PercentileMs(50),
                   h.PercentileMs(99),
                   h.PercentileMs(99.9),
                   sent ? 100.0 * static_cast<double>(received) / static_cast<double>(sent) : 0,
                   100 * cpu,
                   relayed ? static_cast<double>(shared->allocations - allocs0) / static_cast<double>(relayed) : 0,
                   relayed ? static_cast<double>(shared->enetRequests - enet0) / static_cast<double>(relayed) : 0,
                   relayed};
    rounds.push_back(f);
    std::printf("round %d through the service: %llu pictures relayed in %.1f s, %.2f %% delivered; one way p50 %.3f ms, "
                "p99 %.3f ms, p99.9 %.3f ms; service CPU %.0f %% of its core\n",
                round, static_cast<unsigned long long>(relayed), o.seconds, f.delivered, f.p50, f.p99, f.p999, f.cpu);
#if VELGRIM_COUNT_ALLOCATIONS
    std::printf("          heap allocations per relayed picture in the service: %.3f (malloc, calloc, realloc, new; "
                "ENet's %.2f memory requests per picture come from its free lists)\n",
                f.allocsPerMessage, f.enetPerMessage);
#endif
  }
  long peakKb = PeakKb(child);
  bench.Close();
  shared->stop = true;
  waitpid(child, nullptr, 0);

  if (!bench.Direct()) {
    std::fprintf(stderr, "bench_rooms: the direct pairs did not connect within 60 s\n");
    return 1;
  }
  Histogram direct;
  uint64_t sent = 0, received = 0;
  bench.Round(direct, sent, received);
  bench.Close();
  std::printf("the same pairs directly, no service: one way p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, %.2f %% delivered\n",
              direct.PercentileMs(50), direct.PercentileMs(99), direct.PercentileMs(99.9),
              sent ? 100.0 * static_cast<double>(received) / static_cast<double>(sent) : 0);
  // The median round stands for the run: latency on a shared machine wanders a little.
  std::vector<RoundFigures> byP99 = rounds;
  std::sort(byP99.begin(), byP99.end(), [](const RoundFigures& a, const RoundFigures& b) { return a.p99 < b.p99; });
  const RoundFigures& median = byP99[byP99.size() / 2];
  const double addedP50 = median.p50 - direct.PercentileMs(50), addedP99 = median.p99 - direct.PercentileMs(99);
  std::printf("added by the relay (median round minus direct): p50 %.3f ms, p99 %.3f ms%s (goal p99 <= 1 ms: %s; "
              "end to end through the service p99 %.3f ms)\n",
              addedP50, addedP99, addedP99 < 0 ? ", below the noise of the players' own loops" : "",
              addedP99 <= 1.0 ? "met" : "missed", median.p99);
  std::printf("service peak memory (VmHWM): %.1f MB\n", static_cast<double>(peakKb) / 1024.0);
  if (rounds.size() > 1) {
    bool sameAllocations = true;
    double lo50 = 1e9, hi50 = 0, lo99 = 1e9, hi99 = 0;
    for (const RoundFigures& f : rounds) {
      sameAllocations = sameAllocations && std::fabs(f.allocsPerMessage - rounds[0].allocsPerMessage) < 0.0005;
      lo50 = std::min(lo50, f.p50), hi50 = std::max(hi50, f.p50);
      lo99 = std::min(lo99, f.p99), hi99 = std::max(hi99, f.p99);
    }
    std::printf("the %zu rounds: heap allocations per picture %s; one-way p50 %.3f to %.3f ms, p99 %.3f to %.3f ms\n",
                rounds.size(), sameAllocations ? "the same in each" : "DIFFER", lo50, hi50, lo99, hi99);
  }
  return 0;
}
