#pragma once
// The entry points of libwayland-client that the program's own questions to
// the compositor take (a connection, its registry, round trips, requests and
// listeners). Looked up, not linked: linked in, the library would load at
// every start, on X11 too; on Wayland Qt's platform has loaded it already,
// so the lookup only finds it.

#include "desktop/loadedlibrary.h"

#include <wayland-client-core.h>

namespace sapienta {

inline constexpr const char *kWaylandClientLibrary = "libwayland-client.so.0";

struct WaylandClientCalls {
    decltype(&wl_display_connect) connect = nullptr;
    decltype(&wl_display_disconnect) disconnect = nullptr;
    decltype(&wl_display_roundtrip) roundtrip = nullptr;
    decltype(&wl_proxy_marshal_flags) marshal = nullptr;
    decltype(&wl_proxy_add_listener) addListener = nullptr;
    decltype(&wl_proxy_destroy) destroy = nullptr;
    decltype(&wl_proxy_get_version) version = nullptr;
    const wl_interface *registryInterface = nullptr;

    // False where any of them is missing.
    bool bindFrom(const LoadedLibrary &library)
    {
        registryInterface = library.data<wl_interface>("wl_registry_interface");
        return library.bind(connect, "wl_display_connect") && library.bind(disconnect, "wl_display_disconnect")
               && library.bind(roundtrip, "wl_display_roundtrip") && library.bind(marshal, "wl_proxy_marshal_flags")
               && library.bind(addListener, "wl_proxy_add_listener") && library.bind(destroy, "wl_proxy_destroy")
               && library.bind(version, "wl_proxy_get_version") && registryInterface;
    }
};

} // namespace sapienta
