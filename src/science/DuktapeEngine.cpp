/*
 * Runs scripts in a Duktape heap whose memory passes through three hooks that count bytes against
 * TBudget. AddCode and Eval use a protected evaluation and Run a protected call; each leaves one
 * value on the stack, the result or the error, which TakeResult turns into text and pops, so the
 * stack is level between calls. If the heap could not be created, FContext stays null and those
 * methods return an error result.
 */
#include "science/DuktapeEngine.h"

#include <duktape.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ovx {
namespace {

// Every block carries its size in front, so the budget can be kept exact.
constexpr size_t kPrefix = alignof(std::max_align_t);

void* BudgetAlloc(void* udata, duk_size_t size) {
    auto* budget = static_cast<TDuktapeEngine::TBudget*>(udata);
    if (size == 0) return nullptr;
    // Only the requested bytes are counted, not the prefix. With Limit 100 and Used 90, a request
    // for 10 passes and one for 11 gets null, upon which Duktape collects garbage and tries again.
    if (budget->Used + size > budget->Limit) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + size));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->Used += size;
    // Stepping over a prefix of the largest alignment keeps the returned pointer aligned for any
    // ordinary type.
    return block + kPrefix;
}

void BudgetFree(void* udata, void* ptr) {
    if (ptr == nullptr) return;
    auto* budget = static_cast<TDuktapeEngine::TBudget*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kPrefix;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->Used -= size;
    std::free(block);
}

void* BudgetRealloc(void* udata, void* ptr, duk_size_t size) {
    auto* budget = static_cast<TDuktapeEngine::TBudget*>(udata);
    if (ptr == nullptr) return BudgetAlloc(udata, size);
    if (size == 0) {
        BudgetFree(udata, ptr);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(ptr) - kPrefix;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    // Only the growth is charged. With Used 100, going from 40 to 60 bytes needs 20 more and
    // leaves Used at 120.
    if (size > old && budget->Used + (size - old) > budget->Limit) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, kPrefix + size));
    // A failed realloc leaves the old block valid with its size prefix intact, so the count must
    // not change here.
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->Used = budget->Used - old + size;
    return grown + kPrefix;
}

// Reached only on errors outside any protected call; nothing sensible can continue.
void Fatal(void*, const char* msg) {
    static const char kText[] = "script engine: fatal error\n";
    (void)!write(2, kText, sizeof kText - 1);
    _exit(70);
}

TScriptResult TakeResult(duk_context* ctx, duk_int_t rc) {
    TScriptResult result;
    result.Ok = rc == DUK_EXEC_SUCCESS;
    // The conversion can itself raise a script error, for instance in a toString method. The safe
    // form turns that into text, which matters because no protected call is active here.
    if (!duk_is_undefined(ctx, -1)) result.Text = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    return result;
}

struct TRunCall {
    std::string_view Path;
    const std::vector<std::string>* Args;
};

duk_ret_t RunProtected(duk_context* ctx, void* udata) {
    const auto* call = static_cast<const TRunCall*>(udata);
    const std::string path(call->Path);
    duk_push_global_object(ctx); // [base]
    size_t start = 0;
    // Walks the path one name at a time, keeping the owner below the value. For "A.b" the stack
    // goes from the global object to A, then to A and b, so A becomes "this". A name without a dot
    // gets the global object.
    while (true) {
        const size_t dot = path.find('.', start);
        const size_t end = dot == std::string::npos ? path.size() : dot;
        if (!duk_is_object(ctx, -1)) return duk_type_error(ctx, "%s is not defined", path.c_str());
        duk_get_prop_lstring(ctx, -1, path.data() + start, end - start); // [base value]
        if (dot == std::string::npos) break;
        duk_remove(ctx, -2);
        start = dot + 1;
    }
    if (!duk_is_callable(ctx, -1)) return duk_type_error(ctx, "%s is not a function", path.c_str());
    // duk_call_method expects the function below its "this" value, with the arguments on top.
    duk_swap_top(ctx, -2); // [function this]
    for (const std::string& arg : *call->Args)
        duk_push_lstring(ctx, arg.data(), arg.size());
    duk_call_method(ctx, duk_idx_t(call->Args->size()));
    return 1;
}

} // namespace

TDuktapeEngine::TDuktapeEngine(size_t memoryLimit) {
    FBudget.Limit = memoryLimit;
    FContext = duk_create_heap(BudgetAlloc, BudgetRealloc, BudgetFree, &FBudget, Fatal);
}

TDuktapeEngine::~TDuktapeEngine() {
    if (FContext != nullptr) duk_destroy_heap(FContext);
}

TScriptResult TDuktapeEngine::AddCode(std::string_view code) {
    if (FContext == nullptr) return {false, "script engine could not be created"};
    const duk_int_t rc = duk_peval_lstring(FContext, code.data(), code.size());
    TScriptResult result = TakeResult(FContext, rc);
    // The value of the last statement is dropped, while an error keeps its message.
    if (result.Ok) result.Text.clear();
    return result;
}

TScriptResult TDuktapeEngine::Eval(std::string_view code) {
    if (FContext == nullptr) return {false, "script engine could not be created"};
    return TakeResult(FContext, duk_peval_lstring(FContext, code.data(), code.size()));
}

TScriptResult TDuktapeEngine::Run(std::string_view path, const std::vector<std::string>& args) {
    if (FContext == nullptr) return {false, "script engine could not be created"};
    TRunCall call{path, &args};
    // No stack arguments go in and exactly one value comes out; after an error that slot holds the
    // error.
    return TakeResult(FContext, duk_safe_call(FContext, RunProtected, &call, 0, 1));
}

} // namespace ovx
