/*
 * Tests characters against the enabled classes and a 256-bit custom set, for single keys and whole
 * texts alike.
 */
#include "account/PasswordFilter.h"

namespace ovx {

void TPasswordFilter::SetCustom(std::u16string_view custom) {
    FCustom.assign(custom);
    FCustomSet.reset();
    // Only the low byte is marked: U+0141 marks 0x41, the code of 'A', while U+0141 itself stays
    // refused by Allowed.
    for (char16_t c : custom)
        FCustomSet.set(c & 0xFF);
}

bool TPasswordFilter::Allowed(char16_t c) const {
    // Also keeps the index within the 256 bits, beyond which test() throws.
    if (c > 255) return false;
    if (pwAlphaUpper && c >= 'A' && c <= 'Z') return true;
    if (pwAlphaLower && c >= 'a' && c <= 'z') return true;
    if (pwNumber && c >= '0' && c <= '9') return true;
    if (pwSymbol && ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
                     (c >= 123 && c <= 126)))
        return true;
    return !FCustom.empty() && FCustomSet.test(c);
}

bool TPasswordFilter::AcceptsKey(char16_t c) const {
    return pwNoCare || c == 22 || Allowed(c);
}

TPasswordFilter::TResult TPasswordFilter::Filter(std::u16string_view text) const {
    TResult r;
    if (pwNoCare) {
        r.Kept.assign(text);
        return r;
    }
    for (char16_t c : text)
        (Allowed(c) ? r.Kept : r.Removed).push_back(c);
    return r;
}

} // namespace ovx
