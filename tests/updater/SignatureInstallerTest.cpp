/*
 * Exercises signing and checking of an update description, reading of private key files, and
 * installing of staged files, all with real files in temporary folders. The signature tests make a
 * fresh key pair, sign, then alter one thing at a time and expect the check to fail. The install
 * tests put new files below Update/, hand over a list of staged path, target path and program
 * flag, and then look at the folder itself. After success and failure alike, the staging folder
 * has to be gone.
 */
#include "common/TempDir.h"
#include "updater/UpdateInstaller.h"
#include "updater/UpdateSignature.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ovx;

namespace {

// The mask drops the file type bits, so the result compares directly with an octal mode. As st
// starts zeroed, a path that cannot be read gives 0, which matches none of the expected modes.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A [Files] line has the installed path on the left, with backslashes, and the name in the server
// folder on the right. The edit table below searches for pieces of this text, so both must change
// together.
const char* kDescription = "[Config]\r\nPattern=1\r\nVersion=6\r\nFirstKill=Orbivex\r\n"
                           "[Run]\r\nRun1=Orbivex\r\n[Files]\r\nOrbivex=Orbivex\r\n"
                           "Skin\\a.bmp=a.bmp\r\n";

} // namespace

TEST(UpdateSignature, KnownDigestAndKeyRoundTrip) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string priv, pub;
    ASSERT_TRUE(Ed25519GenerateKey(priv, pub));
    EXPECT_EQ(Ed25519PublicKeyOf(priv), pub);
    // The result may be empty, so it is asserted before being dereferenced.
    auto sig = Ed25519Sign(priv, "message");
    ASSERT_TRUE(sig);
    EXPECT_TRUE(Ed25519Verify(pub, "message", *sig));
    EXPECT_FALSE(Ed25519Verify(pub, "messagE", *sig));
    EXPECT_FALSE(Ed25519Verify(pub, "message", "00" + sig->substr(2)));
    // A key that is not hex has to count as a failed check.
    EXPECT_FALSE(Ed25519Verify("zz", "message", *sig));
}

TEST(UpdateSignature, SignedDescriptionVerifiesAndEveryActedOnValueIsCovered) {
    test::TTempDir dir;
    // These names are the right-hand sides of the [Files] lines; signing takes the digests from
    // their contents.
    dir.Write("srv/Orbivex", "new program");
    dir.Write("srv/a.bmp", "picture");
    std::string priv, pub, otherPriv, otherPub, error;
    ASSERT_TRUE(Ed25519GenerateKey(priv, pub));
    ASSERT_TRUE(Ed25519GenerateKey(otherPriv, otherPub));
    const std::string path = dir.Write("Upkeeper.ini", kDescription);
    ASSERT_TRUE(SignDescription(path, dir / "srv", priv, error)) << error;
    // Signing twice replaces the old seal instead of adding a second one.
    ASSERT_TRUE(SignDescription(path, dir / "srv", priv, error)) << error;
    const std::string signedText = dir.Read("Upkeeper.ini");

    TDescriptionSeal seal = ReadDescriptionSeal(path);
    EXPECT_TRUE(VerifyDescription(seal, pub, error)) << error;
    // The lookup ignores case: skin\A.BMP finds the Skin\a.bmp line, whose digest is that of
    // srv/a.bmp, "picture".
    EXPECT_EQ(DigestFor(seal, "skin\\A.BMP"), Sha256Hex("picture"));
    EXPECT_FALSE(VerifyDescription(seal, otherPub, error));
    EXPECT_TRUE(VerifyDescription(seal, "", error)); // no key configured: nothing to check

    // Each change of a value the updater acts on breaks the signature.
    const std::pair<const char*, const char*> edits[] = {
        {"Version=6", "Version=7"},          {"FirstKill=Orbivex", "FirstKill=bash"},
        {"Run1=Orbivex", "Run1=evil"},       {"Skin\\a.bmp=a.bmp", "Skin\\b.bmp=a.bmp"},
        {"Orbivex=Orbivex", "Orbivex=evil"}, {"Pattern=1", "Pattern=0"},
    };
    for (auto [from, to] : edits) {
        // Starting from the signed text each time keeps edits from adding up, so a refusal is due
        // to this one change. If the searched text were absent, find would give npos and replace
        // would throw.
        std::string text = signedText;
        text.replace(text.find(from), std::strlen(from), to);
        dir.Write("Upkeeper.ini", text);
        EXPECT_FALSE(VerifyDescription(ReadDescriptionSeal(path), pub, error)) << to;
    }
    // Adding a file line, or a second [Files] section ahead of the signed one, is caught too.
    dir.Write("Upkeeper.ini", "[Files]\r\nevil=evil\r\n" + signedText);
    EXPECT_FALSE(VerifyDescription(ReadDescriptionSeal(path), pub, error));
    // Formatting that changes no value keeps it valid.
    std::string spaced = signedText;
    // 9 is the length of "Version=6"; only blanks around the same key and value are added.
    spaced.replace(spaced.find("Version=6"), 9, "Version = 6  ");
    dir.Write("Upkeeper.ini", spaced);
    EXPECT_TRUE(VerifyDescription(ReadDescriptionSeal(path), pub, error)) << error;
    // An unsigned description is refused once a key is configured.
    dir.Write("Upkeeper.ini", kDescription);
    EXPECT_FALSE(VerifyDescription(ReadDescriptionSeal(path), pub, error));
    // The exact text tells a missing signature apart from one that does not match.
    EXPECT_EQ(error, "unsigned");
}

TEST(UpdateSignature, PrivateKeyFiles) {
    test::TTempDir dir;
    std::string priv, pub;
    ASSERT_TRUE(Ed25519GenerateKey(priv, pub));
    // The line break after the key must not become part of it.
    EXPECT_EQ(ReadPrivateKeyFile(dir.Write("k.hex", priv + "\n")), priv);
    // Four hex digits are too short for a key, so nothing is returned.
    EXPECT_FALSE(ReadPrivateKeyFile(dir.Write("bad.hex", "1234\n")));
    EXPECT_FALSE(ReadPrivateKeyFile(dir / "missing"));
}

TEST(UpdateInstaller, MovesEverythingKeepsModesAndMakesProgramsExecutable) {
    test::TTempDir dir;
    const std::string app = dir.Path() + "/";
    TUpdateInstaller installer(app);
    const std::string oldLib = dir.Write("lib.so", "old lib");
    ::chmod(oldLib.c_str(), 0750);
    dir.Write("Update/lib.so", "new lib");
    dir.Write("Update/Orbivex", "new program");
    dir.Write("Update/Skin/Blue/a.bmp", "picture");
    ::chmod((dir / "Update/Orbivex").c_str(), 0644);
    std::string error;
    // The three items cover different cases: lib.so replaces a file and takes over its 0750,
    // Orbivex is new and goes from 0644 to 0755 through its flag, and a.bmp needs two folders that
    // do not exist yet.
    ASSERT_TRUE(
        installer.Install({{dir / "Update/lib.so", dir / "lib.so", false},
                           {dir / "Update/Orbivex", dir / "Orbivex", true},
                           {dir / "Update/Skin/Blue/a.bmp", dir / "Skin/Blue/a.bmp", false}},
                          error))
        << error;
    EXPECT_EQ(dir.Read("lib.so"), "new lib");
    EXPECT_EQ(ModeOf(dir / "lib.so"), 0750u);
    EXPECT_EQ(ModeOf(dir / "Orbivex"), 0755u);
    EXPECT_EQ(dir.Read("Skin/Blue/a.bmp"), "picture");
    EXPECT_FALSE(std::filesystem::exists(installer.StagingDir()));
}

TEST(UpdateInstaller, AFailedMoveRestoresTheFilesAlreadyReplaced) {
    test::TTempDir dir;
    TUpdateInstaller installer(dir.Path() + "/");
    dir.Write("a.so", "old a");
    dir.Write("Update/a.so", "new a");
    dir.Write("Update/b.so", "new b");
    std::filesystem::create_directories(dir / "b.so/inside"); // a folder cannot be replaced
    std::string error;
    // c.so was never staged either, but the error has to name b.so, the earlier item that cannot
    // be installed.
    EXPECT_FALSE(installer.Install({{dir / "Update/a.so", dir / "a.so", false},
                                    {dir / "Update/b.so", dir / "b.so", false},
                                    {dir / "Update/c.so", dir / "c.so", false}},
                                   error));
    EXPECT_NE(error.find("b.so"), std::string::npos);
    EXPECT_EQ(dir.Read("a.so"), "old a");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "b.so"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.so"));
    // Nothing of the failed update stays behind, not even the old files' second names.
    EXPECT_FALSE(std::filesystem::exists(installer.StagingDir()));

    // A move that fails half-way, after others were switched and a folder was made.
    dir.Write("Update/a.so", "new a");
    // The batch is staged anew, a.so included, because the failed install removed the staging
    // folder.
    dir.Write("Update/new/d.so", "new d");
    dir.Write("Update/plain/e.so", "new e");
    // With a regular file named plain, the parent folder of plain/e.so cannot be created.
    dir.Write("plain", "a file where a folder would have to be");
    EXPECT_FALSE(installer.Install({{dir / "Update/a.so", dir / "a.so", false},
                                    {dir / "Update/new/d.so", dir / "new/d.so", false},
                                    {dir / "Update/plain/e.so", dir / "plain/e.so", false}},
                                   error));
    EXPECT_NE(error.find("plain/e.so"), std::string::npos) << error;
    EXPECT_EQ(dir.Read("a.so"), "old a");
    // The folder was made only for d.so, so undoing must remove it along with the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    EXPECT_EQ(dir.Read("plain"), "a file where a folder would have to be");
    EXPECT_FALSE(std::filesystem::exists(installer.StagingDir()));
}
