// Times the synchronisation planner over a generated entry list of paired
// folder trees: every kind of step, in mirror and in update, and prints
//   plan entries <n> mirror_steps <k> mirror_s <s> update_steps <k> update_s <s>
//   plan cpu mirror_s <s> update_s <s>
// for 1,000,000 entries, then for 250,000 (the per-entry times show whether
// anything grows faster than n log n). The second line is the thread's own
// processor time, which a busy machine does not inflate as it does the wall
// clock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "file/folder_entry.h"
#include "sync/sync_plan.h"

namespace {

constexpr uint32_t kFileAttribute = 0x20;
constexpr uint32_t kFolderAttribute = 0x10;
constexpr uint32_t kFilesPerFolder = 1000;
constexpr uint64_t kNoon = 133'500'000'000'000'000ULL;
constexpr uint64_t kLargeEntries = 1'000'000;
constexpr uint64_t kSmallEntries = 250'000;

struct Generated {
    std::vector<FFPtr> list;
    std::vector<FFPtr> paired;  // right partners, kept alive beside the list
    ~Generated() {
        for (const FFPtr& e : list)
            if (e)
                e->partner.reset();
    }
};

// Processor time of the calling thread, user and kernel, in seconds.
double thread_seconds() {
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user))
        return 0;
    constexpr double kTicksPerSecond = 10'000'000.0;
    const auto ticks = [](const FILETIME& time) {
        return static_cast<double>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / kTicksPerSecond;
}

FFPtr make(uint32_t attributes, const std::wstring& name, uint64_t size, uint64_t time, uint8_t side,
           const FFPtr& parent) {
    auto e = std::make_shared<FF>(attributes, packTimeWord(12, 0, 0), packDateWord(2024, 3, 1),
                                  static_cast<int32_t>(size), name.c_str(), size, time);
    e->side = side;
    e->parent = parent;
    if (attributes & kFolderAttribute)
        e->relPath = parent ? parent->relPath + L"\\" + name : name;
    return e;
}

// Pairs of equal files with a few changed, renamed, case-renamed,
// source-only and target-only entries, as a comparison lists them.
void generate(Generated& out, uint64_t entries) {
    const uint64_t folders = entries / kFilesPerFolder;
    for (uint64_t f = 0; f < folders; ++f) {
        const std::wstring folderName = L"folder" + std::to_wstring(f);
        FFPtr left = make(kFolderAttribute, folderName, 0, 0, 0, nullptr);
        FFPtr right = make(kFolderAttribute, folderName, 0, 0, 1, nullptr);
        left->partner = right;
        right->partner = left;
        out.list.push_back(left);
        out.paired.push_back(right);
        for (uint64_t i = 0; i + 1 < kFilesPerFolder; ++i) {
            const std::wstring name = L"file" + std::to_wstring(i) + L".txt";
            const uint64_t kind = i % 100;
            FFPtr l = make(kFileAttribute, name, 100 + i, kNoon, 0, left);
            if (kind == 0) {  // source only
                out.list.push_back(l);
                continue;
            }
            if (kind == 1) {  // target only
                out.list.push_back(make(kFileAttribute, L"extra" + name, 7, kNoon, 1, right));
                out.list.push_back(l);
                continue;
            }
            std::wstring rightName = name;
            if (kind == 2)
                rightName = L"old" + name;
            else if (kind == 3)
                rightName = L"FILE" + std::to_wstring(i) + L".TXT";
            FFPtr r = make(kFileAttribute, rightName, kind == 4 ? 1 : 100 + i, kind == 5 ? kNoon - 99'000'000 : kNoon,
                           1, right);
            l->partner = r;
            r->partner = l;
            l->renamed = kind == 2 ? 1 : 0;
            out.list.push_back(l);
            out.paired.push_back(r);
        }
    }
}

void run(uint64_t entries) {
    Generated generated;
    generate(generated, entries);
    SyncPlanOptions mirror;
    SyncPlanOptions update;
    update.update = 1;
    bench_tools::Stopwatch watch;
    const double cpuStart = thread_seconds();
    const size_t mirrorSteps = sync::build_plan(generated.list, mirror).size();
    const double mirrorSeconds = watch.lap();
    const double cpuMirrored = thread_seconds();
    const size_t updateSteps = sync::build_plan(generated.list, update).size();
    const double updateSeconds = watch.lap();
    const double cpuUpdated = thread_seconds();
    console::write_line(fmt::format("plan entries {} mirror_steps {} mirror_s {:.3f} update_steps {} update_s {:.3f}",
                                    generated.list.size(), mirrorSteps, mirrorSeconds, updateSteps, updateSeconds));
    console::write_line(fmt::format("plan cpu mirror_s {:.3f} update_s {:.3f}", cpuMirrored - cpuStart,
                                    cpuUpdated - cpuMirrored));
}

}  // namespace

int main() {
    run(kLargeEntries);
    run(kSmallEntries);
    return 0;
}
