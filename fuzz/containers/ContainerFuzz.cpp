// Feeds outside bytes to every container reader: the packed form, both container kinds, and
// the script decoder. The first byte picks the path; whatever loads is then edited, written
// and read back, which must always succeed.
#include "containers/ContainerError.h"
#include "containers/ContainerKind.h"
#include "containers/ScriptError.h"
#include "containers/Un_CopyFiles.h"
#include "containers/Un_DocFiles.h"
#include "containers/Un_PackedForm.h"
#include "containers/Un_ScriptEncoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Exercise(ovx::TContainerCore& core) {
    const int count = core.GetFileCount();
    Check(count >= 0 && count <= ovx::kMaxEntries);
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        Check(core.SaveToStream(i, bytes));
        Check(bytes.size() == size_t(core.GetSize(i)));
        total += bytes.size();
        (void)core.GetFileText(core.GetFileName(i));
        (void)core.GetGroupFromFileName(core.GetFileName(i));
    }
    Check(total == core.DataArea().size());
    (void)core.GetMaxGroup();
    if (count > 0) core.DeleteFiles(core.GetFileName(count / 2));
    if (core.GetFileCount() < ovx::kMaxEntries) core.CopyFromStream("added.bin", "", "xyz", 1);
}

template <typename T> void RoundTrip(T& container, const std::string& packed) {
    T again;
    again.LoadFromStream(packed);
    Check(again.GetFileCount() == container.GetFileCount());
    Check(again.DataArea() == container.DataArea());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 5) {
        case 0: { // a paper file as found on disk
            ovx::TDoc2Files paper;
            paper.LoadFromStream(input);
            Exercise(paper);
            RoundTrip(paper, paper.WriteToStream(1, 2, 1, false, "", "Rule.txt"));
            break;
        }
        case 1: { // unpacked resource pack content
            ovx::TCopy2Files pack;
            pack.LoadFromStream(input);
            Exercise(pack);
            const std::string packed = pack.WriteToStream();
            ovx::TCopy2Files again;
            again.LoadFromStream(ovx::UnpackContent(packed));
            Check(again.GetFileCount() == pack.GetFileCount());
            break;
        }
        case 2: { // unpacked paper content, reached through a valid stream
            ovx::TDoc2Files paper;
            paper.LoadFromStream(ovx::PackContent(input));
            Exercise(paper);
            RoundTrip(paper, paper.WriteToStream(1, 2, 1, true, "pw", "Rule.txt"));
            break;
        }
        case 3: { // any packed bytes
            const std::string content = ovx::UnpackContent(input);
            (void)ovx::DetectContainerKind(content);
            break;
        }
        default: { // scripts
            const std::string plain = ovx::DecodeScript(input);
            Check(ovx::DecodeScript(ovx::EncodeScript(plain)) == plain);
            break;
        }
        }
    } catch (const ovx::EContainerError&) {
    } catch (const ovx::EScriptError&) {
    }
    return 0;
}
