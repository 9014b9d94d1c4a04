#pragma once
// The "first processor only" setting: the browser's own threads go to one processor, while
// the helper processes it starts (the web engine's renderers among them) keep every processor
// the browser was given, so pages are not crowded onto that one core.

namespace ovx {

// Binds every thread of this process to the lowest processor it may run on, and makes
// processes forked from now on start with the processors allowed before. Call it after the
// web engine has started its process launcher, which renderers are forked from. Returns false
// when this thread could not be bound.
bool BindOwnThreadsToFirstProcessor();

} // namespace ovx
