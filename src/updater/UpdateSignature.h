#pragma once
// Signed update descriptions. The update server signs "Upkeeper.ini" with an Ed25519 key and
// lists a SHA-256 digest for every file in section "SHA256" (name = hex digest, names as in
// "Files"); the signature sits in section "Signature", key "Ed25519". Readers of the plain
// format skip both sections. What is signed is every value the updater acts on (pattern,
// version, FirstKill, Run1, each "Files" line with its digest), so no formatting of the file
// can change the meaning of a signed description.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovx {

class TProfileFile;

std::optional<std::string> Sha256FileHex(const std::string& path); // lower-case hex
std::string Sha256Hex(const std::string& bytes);

// Keys and signatures travel as hex text: 32-byte keys, 64-byte signatures.
bool Ed25519GenerateKey(std::string& privateKeyHex, std::string& publicKeyHex);
std::optional<std::string> Ed25519PublicKeyOf(const std::string& privateKeyHex);
std::optional<std::string> Ed25519Sign(const std::string& privateKeyHex,
                                       const std::string& message);
bool Ed25519Verify(const std::string& publicKeyHex, const std::string& message,
                   const std::string& signatureHex);
// A key file holds the 64 hex digits of the private key, or a PEM private key.
std::optional<std::string> ReadPrivateKeyFile(const std::string& path);

struct TDescriptionSeal {
    std::map<std::string, std::string> Digests; // lower-cased "Files" name -> hex digest
    std::string SignatureHex;                   // empty when unsigned
    std::string SignedBytes;                    // the canonical text the signature covers
    std::vector<std::string> FileNames;         // the "Files" names, in order
};

TDescriptionSeal ReadDescriptionSeal(const std::string& descriptionPath);
// The same from a description already read (see TProfileFile::Snapshot).
TDescriptionSeal ReadDescriptionSeal(const TProfileFile& description);

// With a public key: true only when the description carries a valid signature and a digest for
// every listed file. Without one: always true (the caller traces that it is unverified).
bool VerifyDescription(const TDescriptionSeal& seal, const std::string& publicKeyHex,
                       std::string& error);

// Adds the digests of the listed files (found by their server name in filesDir) and the
// signature to the description file, replacing older ones.
bool SignDescription(const std::string& descriptionPath, const std::string& filesDir,
                     const std::string& privateKeyHex, std::string& error);

// Digest entry for a "Files" name, or nullopt.
std::optional<std::string> DigestFor(const TDescriptionSeal& seal, const std::string& name);

} // namespace ovx
