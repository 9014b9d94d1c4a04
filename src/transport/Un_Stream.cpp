/*
 * Gives sequential and positioned byte access to a growable memory buffer and to a file
 * descriptor. In the memory stream, Read and Write hand over to ReadAt and WriteAt and then
 * advance FPosition, while growth goes through Reserve. A small buffer is a heap block; once it
 * must reach 1 MB it becomes an anonymous mapping and stays one. FDirtyEnd marks where old bytes
 * may end and FPopulated how far pages were faulted in, so both must stay true whenever FData,
 * FSize or FCapacity changes. The file stream repeats its system calls until the count is met or
 * one returns nothing.
 */
#include "transport/Un_Stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovx {

// Moves the position to the end and back, so another user of the same stream must not read or
// write meanwhile.
int64_t TStream::Size() {
    int64_t pos = Position();
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

// This default leaves the position behind the bytes read; callers mixing it with Read must seek
// again.
int64_t TStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
    if (Seek(Offset, TSeekOrigin::soBeginning) != Offset) return 0;
    return Read(Buffer, Count);
}

int64_t TStream::WriteAt(int64_t Offset, const void* Buffer, int64_t Count) {
    if (Seek(Offset, TSeekOrigin::soBeginning) != Offset) return 0;
    return Write(Buffer, Count);
}

// A constructor has no result to return, so a failed allocation is thrown. The empty case skips
// the copy because FData is still null then.
TMemoryStream::TMemoryStream(std::string_view Bytes) {
    if (!SetSize(int64_t(Bytes.size()))) throw std::bad_alloc();
    if (!Bytes.empty()) std::memcpy(FData, Bytes.data(), Bytes.size());
}

TMemoryStream::~TMemoryStream() {
    // The mapping is released with FCapacity, which Reserve keeps equal to its full length, not
    // with FSize.
    if (FMapped)
        munmap(FData, size_t(FCapacity));
    else
        std::free(FData);
}

namespace {
// A message of many megabytes fills fresh memory page by page; taking each 4 KB page on first
// touch costs a fault apiece. Ahead of writes that go on from the end of the data, a few
// megabytes at a time are faulted in with one call instead. Best effort: without support the
// pages come on first touch.
constexpr int64_t PopulateAhead = 4 << 20;
constexpr int64_t PopulateFrom = 1 << 20; // smaller buffers are not worth it
// Writes this far beyond the end of the data still count as going on from it (packages of a
// window arrive a little out of order); farther ones populate nothing.
constexpr int64_t PopulateReach = 256 << 10;
// Buffers from this size on are mappings.
constexpr int64_t MapFrom = 1 << 20;
constexpr int64_t PageSize = 4096;

// The start is rounded up and the end down, so just the whole pages inside the range are touched.
// With a page-aligned base, 5000 to 20000 becomes 8192 to 16384, two pages.
void Populate(uint8_t* base, int64_t from, int64_t to) {
    constexpr uintptr_t Page = PageSize;
    auto begin = (reinterpret_cast<uintptr_t>(base + from) + Page - 1) & ~(Page - 1);
    auto end = reinterpret_cast<uintptr_t>(base + to) & ~(Page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// The mask needs a power of two: 4096 stays 4096, 4097 becomes 8192.
int64_t RoundToPage(int64_t n) {
    return (n + PageSize - 1) & ~(PageSize - 1);
}
} // namespace

// Growing by half keeps a run of small appends from reallocating each time: with capacity 1000, a
// need of 1100 gives 1500, while a need of 5000 gives 5000. On failure the old buffer and its
// fields stay as they were. Success may move FData, so a pointer from Memory() must be fetched
// again.
bool TMemoryStream::Reserve(int64_t Needed, bool Exact) {
    if (Needed <= FCapacity) return true;
    int64_t cap = Exact ? Needed : std::max<int64_t>(Needed, FCapacity + FCapacity / 2);
    if (cap < MapFrom) {
        auto* p = static_cast<uint8_t*>(std::realloc(FData, size_t(cap)));
        if (!p) return false;
        FData = p;
        FCapacity = cap;
        FDirtyEnd = cap; // heap memory may hold anything
        return true;
    }
    cap = RoundToPage(cap);
    if (FMapped) {
        // Pages added by mremap read as zero and existing ones keep their contents, so FDirtyEnd
        // and FPopulated remain valid without a change here.
        void* p = mremap(FData, size_t(FCapacity), size_t(cap), MREMAP_MAYMOVE);
        if (p == MAP_FAILED) return false;
        FData = static_cast<uint8_t*>(p);
        FCapacity = cap;
        return true;
    }
    void* p =
        mmap(nullptr, size_t(cap), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    // Just the FSize valid bytes move over. Leftovers above them in the heap block are dropped,
    // which is why FDirtyEnd can fall to FSize below.
    if (FSize > 0) std::memcpy(p, FData, size_t(FSize));
    std::free(FData);
    FData = static_cast<uint8_t*>(p);
    FCapacity = cap;
    FMapped = true;
    FDirtyEnd = FSize;
    FPopulated = 0;
    return true;
}

void TMemoryStream::ZeroRange(int64_t From, int64_t To) {
    // Clipping at FDirtyEnd avoids touching fresh mapping pages, which would cost memory for zeros
    // they already hold. With FDirtyEnd at 100000, clearing 60000 to 2000000 writes 40000 bytes.
    To = std::min(To, FDirtyEnd);
    if (To > From) std::memset(FData + From, 0, size_t(To - From));
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    int64_t n = ReadAt(FPosition, Buffer, Count);
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    int64_t n = WriteAt(FPosition, Buffer, Count);
    FPosition += n;
    return n;
}

// A position beyond the end is accepted: reading there gives 0 bytes, and writing there fills the
// gap with zeros. A negative target returns -1 and leaves the position alone.
int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                   : Origin == TSeekOrigin::soCurrent ? FPosition
                                                      : FSize;
    if (base + Offset < 0) return -1;
    FPosition = base + Offset;
    return FPosition;
}

bool TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) return false;
    if (NewSize > FSize) {
        // An exact size: a stream sized once up front keeps no spare room.
        if (!Reserve(NewSize, true)) return false;
        // Shrinking keeps the buffer and its old bytes, so growing again has to clear them or they
        // would reappear.
        ZeroRange(FSize, NewSize);
    }
    FSize = NewSize;
    if (FPosition > NewSize) FPosition = NewSize;
    return true;
}

int64_t TMemoryStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
    // An empty stream leaves here too, before its null FData could be used.
    if (Offset < 0 || Count <= 0 || Offset >= FSize) return 0;
    int64_t n = std::min<int64_t>(Count, FSize - Offset);
    std::memcpy(Buffer, FData + Offset, size_t(n));
    return n;
}

int64_t TMemoryStream::WriteAt(int64_t Offset, const void* Buffer, int64_t Count) {
    if (Offset < 0 || Count <= 0) return 0;
    int64_t end = Offset + Count;
    if (end > FSize) {
        if (!Reserve(end)) return 0;
        // Testing against FPopulated makes one call serve many packages: the next one comes when a
        // write ends beyond the range already faulted in. Writes that end inside FSize, as after
        // SetSize up front, don't reach this step.
        if (FMapped && end > FPopulated && FCapacity >= PopulateFrom &&
            Offset <= FSize + PopulateReach) {
            int64_t to = std::min(FCapacity, end + PopulateAhead);
            Populate(FData, std::max(FPopulated, FSize), to);
            FPopulated = to;
        }
        // Bytes skipped over read as zero.
        if (Offset > FSize) ZeroRange(FSize, Offset);
        FSize = end;
    }
    std::memcpy(FData + Offset, Buffer, size_t(Count));
    // The mark never drops when the stream shrinks, so ZeroRange still knows about the old bytes.
    // A heap block needs no update, its mark being the whole capacity.
    if (FMapped) FDirtyEnd = std::max(FDirtyEnd, end);
    return Count;
}

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& Path, TMode Mode) {
    int flags = Mode == fmOpenRead        ? O_RDONLY
                : Mode == fmOpenReadWrite ? O_RDWR
                                          : O_RDWR | O_CREAT | O_TRUNC;
    // O_CLOEXEC keeps the descriptor from programs started later with exec. The 0644 mode matters
    // when the file is created, and the umask can narrow it.
    int fd = ::open(Path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(fd, Path));
}

TFileStream::~TFileStream() {
    if (FFd >= 0) ::close(FFd);
}

// One read call may deliver less than asked, hence the loop. A short result means end of file or
// an error; the count alone doesn't tell which.
int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        ssize_t n = ::read(FFd, static_cast<char*>(Buffer) + done, size_t(Count - done));
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        // After a partial write the loop goes on with the remainder, so a short total means a call
        // failed or took nothing.
        ssize_t n = ::write(FFd, static_cast<const char*>(Buffer) + done, size_t(Count - done));
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    return ::lseek(FFd, Offset, whence);
}

bool TFileStream::SetSize(int64_t NewSize) {
    // The file position stays put even if it now lies beyond the end, unlike in the memory stream.
    return ::ftruncate(FFd, NewSize) == 0;
}

// pread takes its own offset and leaves the file position alone, so positioned reads don't disturb
// a sequential Read or Write.
int64_t TFileStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        ssize_t n =
            ::pread(FFd, static_cast<char*>(Buffer) + done, size_t(Count - done), Offset + done);
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Writing beyond the end extends the file, and the skipped bytes read as zero, matching the memory
// stream.
int64_t TFileStream::WriteAt(int64_t Offset, const void* Buffer, int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        ssize_t n = ::pwrite(FFd, static_cast<const char*>(Buffer) + done, size_t(Count - done),
                             Offset + done);
        if (n <= 0) break;
        done += n;
    }
    return done;
}

} // namespace ovx
