/*
 * Computes SHA-256 digests and signs and checks update descriptions with Ed25519 through OpenSSL,
 * with keys, digests and signatures passed as hex text. Signing and checking share
 * ReadDescriptionSeal, which turns the parsed description into one canonical byte string, so both
 * sides cover the same values. SignDescription removes the old seal, writes fresh digests, reads
 * the description again to build those bytes and adds the signature last. VerifyDescription checks
 * the signature and then that every listed file has a digest; it does not compare the digests with
 * the files.
 */
#include "updater/UpdateSignature.h"

#include "platform/CodePage.h"
#include "platform/ProfileFile.h"
#include "updater/UpdatePaths.h"

#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <vector>

namespace ovx {
namespace {

constexpr std::string_view kDigestSection = "SHA256";
constexpr std::string_view kSignatureSection = "Signature";
constexpr std::string_view kSignatureKey = "Ed25519";

struct TPkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TMdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;

// Gives two lower-case digits per byte, high half first, so 0xAF becomes "af". ReadDescriptionSeal
// lower-cases stored digests as well, so the two can be compared as plain text.
std::string ToHex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Accepts either letter case and trailing blanks or line ends, but the digit count must match
// exactly: 32 bytes need 64 digits. Leading blanks are not skipped, so they make the text fail.
std::optional<std::vector<unsigned char>> FromHex(std::string_view hex, size_t expectedBytes) {
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\n' || hex.back() == '\r'))
        hex.remove_suffix(1);
    if (hex.size() != expectedBytes * 2) return std::nullopt;
    std::vector<unsigned char> out(expectedBytes);
    for (size_t i = 0; i < expectedBytes; ++i) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = hex[i * 2 + size_t(j)];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
        }
        out[i] = static_cast<unsigned char>(v);
    }
    return out;
}

// Null stands for malformed hex as well as for a key OpenSSL refused, so callers need one test.
TPkey PrivateKeyFromHex(const std::string& hex) {
    auto raw = FromHex(hex, 32);
    if (!raw) return nullptr;
    return TPkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
}

// Length-prefixed, so no value can run into the next one.
void AddField(std::string& out, std::string_view value) {
    // The text "1.2" becomes "3:1.2" and a line end, while an empty value still leaves "0:" in its
    // place, so a missing field cannot shift the later ones.
    out += std::to_string(value.size());
    out += ':';
    out += value;
    out += '\n';
}

} // namespace

std::string Sha256Hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    return ToHex(md, len);
}

// Reads in 64 KiB pieces, so memory use does not grow with the file. An empty file gives the
// digest of zero bytes, not nullopt.
std::optional<std::string> Sha256FileHex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    TMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        // The last piece is usually short: read() then sets the fail and end bits, yet gcount()
        // still holds the bytes that arrived, so the count decides and not the stream state.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(in.gcount()));
    }
    // Reaching the end sets the fail bit too, so only the bad bit tells a real read error from a
    // normal end.
    if (in.bad()) return std::nullopt;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return std::nullopt;
    return ToHex(md, len);
}

bool Ed25519GenerateKey(std::string& privateKeyHex, std::string& publicKeyHex) {
    TPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) return false;
    unsigned char priv[32], pub[32];
    size_t privLen = sizeof priv, pubLen = sizeof pub;
    if (EVP_PKEY_get_raw_private_key(key.get(), priv, &privLen) != 1 ||
        EVP_PKEY_get_raw_public_key(key.get(), pub, &pubLen) != 1)
        return false;
    // Assigned only after both halves were extracted, so a failure leaves the caller's strings as
    // they were.
    privateKeyHex = ToHex(priv, privLen);
    publicKeyHex = ToHex(pub, pubLen);
    return true;
}

std::optional<std::string> Ed25519PublicKeyOf(const std::string& privateKeyHex) {
    TPkey key = PrivateKeyFromHex(privateKeyHex);
    unsigned char pub[32];
    size_t pubLen = sizeof pub;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), pub, &pubLen) != 1) return std::nullopt;
    return ToHex(pub, pubLen);
}

std::optional<std::string> Ed25519Sign(const std::string& privateKeyHex,
                                       const std::string& message) {
    TPkey key = PrivateKeyFromHex(privateKeyHex);
    TMdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return std::nullopt;
    unsigned char sig[64];
    size_t sigLen = sizeof sig;
    // Ed25519 hashes the message itself, so no digest is named, and the whole message goes through
    // a single one-shot call.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &sigLen,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return std::nullopt;
    return ToHex(sig, sigLen);
}

bool Ed25519Verify(const std::string& publicKeyHex, const std::string& message,
                   const std::string& signatureHex) {
    auto pub = FromHex(publicKeyHex, 32);
    auto sig = FromHex(signatureHex, 64);
    if (!pub || !sig) return false;
    TPkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub->data(), pub->size()));
    TMdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    // OpenSSL returns 1 only for a match; a mismatch gives 0 and other failures may be negative,
    // so anything but 1 counts as not verified.
    return EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), sig->data(), sig->size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::optional<std::string> ReadPrivateKeyFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The PEM marker chooses the format; without it the whole text must be the 64 digits.
    if (text.find("-----BEGIN") == std::string::npos) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (!FromHex(text, 32)) return std::nullopt;
        return text;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), int(text.size())),
                                                  BIO_free);
    TPkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    unsigned char priv[32];
    size_t privLen = sizeof priv;
    // A PEM file can hold another kind of key, so the type is checked before the raw bytes are
    // taken.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519 ||
        EVP_PKEY_get_raw_private_key(key.get(), priv, &privLen) != 1)
        return std::nullopt;
    return ToHex(priv, privLen);
}

TDescriptionSeal ReadDescriptionSeal(const std::string& descriptionPath) {
    return ReadDescriptionSeal(TProfileFile::Snapshot(descriptionPath));
}

TDescriptionSeal ReadDescriptionSeal(const TProfileFile& ini) {
    TDescriptionSeal seal;
    // emplace keeps the first of several names that differ only in case, and DigestFor lower-cases
    // its argument to match.
    for (const auto& [name, digest] : ini.ReadSectionValues(kDigestSection))
        seal.Digests.emplace(LowerAscii(name), LowerAscii(digest));
    seal.SignatureHex = ini.ReadString(kSignatureSection, kSignatureKey);
    std::string& out = seal.SignedBytes;
    // These bytes are the signed format. Changing this line, the fields or their order makes every
    // existing signature fail.
    out = "Upkeeper description 1\n";
    AddField(out, ini.ReadString("Config", "Pattern"));
    AddField(out, ini.ReadString("Config", "Version"));
    AddField(out, ini.ReadString("Config", "FirstKill"));
    AddField(out, ini.ReadString("Run", "Run1"));
    for (const auto& [name, value] : ini.ReadSectionValues("Files")) {
        seal.FileNames.push_back(name);
        AddField(out, name);
        AddField(out, value);
        // Needs Digests filled above. A file without a digest is signed as an empty field, so
        // VerifyDescription has to look for the gap itself.
        AddField(out, DigestFor(seal, name).value_or(""));
    }
    return seal;
}

std::optional<std::string> DigestFor(const TDescriptionSeal& seal, const std::string& name) {
    auto it = seal.Digests.find(LowerAscii(name));
    if (it == seal.Digests.end()) return std::nullopt;
    return it->second;
}

bool VerifyDescription(const TDescriptionSeal& seal, const std::string& publicKeyHex,
                       std::string& error) {
    if (publicKeyHex.empty()) return true;
    if (seal.SignatureHex.empty()) {
        error = "unsigned";
        return false;
    }
    if (!Ed25519Verify(publicKeyHex, seal.SignedBytes, seal.SignatureHex)) {
        error = "bad signature";
        return false;
    }
    for (const std::string& name : seal.FileNames)
        if (!DigestFor(seal, name)) {
            error = "no digest for " + name;
            return false;
        }
    return true;
}

bool SignDescription(const std::string& descriptionPath, const std::string& filesDir,
                     const std::string& privateKeyHex, std::string& error) {
    TProfileFile ini(descriptionPath);
    // Every copy of an old seal goes, so the new one is the first (and only) match.
    while (ini.SectionExists(kDigestSection) || ini.SectionExists(kSignatureSection)) {
        // A failed erase must leave the loop, or it would go on for as long as the section exists.
        if (!ini.EraseSection(kDigestSection) || !ini.EraseSection(kSignatureSection)) {
            error = "cannot write " + descriptionPath;
            return false;
        }
    }
    for (const auto& [name, value] : ini.ReadSectionValues("Files")) {
        // The file is found by the last part of the value, but its digest is stored under the
        // name: "app.exe=pkg/app.bin" reads filesDir/app.bin and stores the digest under
        // "app.exe".
        const std::string served = filesDir + "/" + LastPathComponent(value);
        auto digest = Sha256FileHex(served);
        if (!digest) {
            error = "cannot read " + served;
            return false;
        }
        ini.WriteString(kDigestSection, name, *digest);
    }
    // Read again only now, because the signed bytes include the digests just written. The
    // signature itself is not part of them, so adding it afterwards changes nothing it covers.
    const TDescriptionSeal seal = ReadDescriptionSeal(descriptionPath);
    auto signature = Ed25519Sign(privateKeyHex, seal.SignedBytes);
    if (!signature) {
        error = "bad private key";
        return false;
    }
    if (!ini.WriteString(kSignatureSection, kSignatureKey, *signature)) {
        error = "cannot write " + descriptionPath;
        return false;
    }
    return true;
}

} // namespace ovx
