#pragma once
// Small helpers over libxcb, written once for the frame probe, the desktop's
// settings and the tests' X client.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace sapienta {

struct FreeXcbReply {
    void operator()(void *reply) const { std::free(reply); }
};

// A reply of libxcb, which the caller frees: freed with its scope.
template <typename T>
using XcbReply = std::unique_ptr<T, FreeXcbReply>;

// The atom of that name, made if need be; XCB_ATOM_NONE when the server
// does not answer.
xcb_atom_t internAtom(xcb_connection_t *c, std::string_view name);

} // namespace sapienta
