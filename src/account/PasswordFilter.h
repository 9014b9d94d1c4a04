#pragma once
// Which characters the password field lets in: the character classes it can be limited to,
// plus a custom set of codes 0-255.
#include <bitset>
#include <string>
#include <string_view>

namespace ovx {

class TPasswordFilter {
public:
    bool pwNoCare = true; // no filtering at all
    bool pwAlphaUpper = true;
    bool pwAlphaLower = true;
    bool pwNumber = true;
    bool pwSymbol = true; // printable ASCII that is neither letter, digit nor blank

    // Further allowed characters; the set keeps the low 8 bits of each code.
    void SetCustom(std::u16string_view custom);
    const std::u16string& Custom() const { return FCustom; }

    // True when c belongs to an enabled class (classes apply even when pwNoCare is set).
    bool Allowed(char16_t c) const;
    // A typed key passes when nothing is filtered, it is allowed, or it is Ctrl+V (22).
    bool AcceptsKey(char16_t c) const;

    struct TResult {
        std::u16string Kept;
        std::u16string Removed; // in order of appearance
    };
    // Splits incoming text (set, replace, paste) into what passes and what was refused.
    TResult Filter(std::u16string_view text) const;

private:
    std::u16string FCustom;
    std::bitset<256> FCustomSet;
};

} // namespace ovx
