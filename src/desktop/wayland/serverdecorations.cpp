#include "desktop/wayland/serverdecorations.h"

#include "desktop/loadedlibrary.h"

#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <cstring>

namespace sapienta {

namespace {

// The entry points of libwayland-client a look at the globals takes. Linked
// in, the library would load at every start, on X11 too.
struct RegistryClient {
    decltype(&wl_display_connect) connect = nullptr;
    decltype(&wl_display_disconnect) disconnect = nullptr;
    decltype(&wl_display_roundtrip) roundtrip = nullptr;
    decltype(&wl_proxy_marshal_flags) marshal = nullptr;
    decltype(&wl_proxy_add_listener) addListener = nullptr;
    decltype(&wl_proxy_destroy) destroy = nullptr;
    decltype(&wl_proxy_get_version) version = nullptr;
    const wl_interface *registryInterface = nullptr;

    bool load()
    {
        // Already loaded by Qt's Wayland platform: this only finds it.
        const LoadedLibrary library("libwayland-client.so.0");
        registryInterface = library.data<wl_interface>("wl_registry_interface");
        return library.bind(connect, "wl_display_connect") && library.bind(disconnect, "wl_display_disconnect")
               && library.bind(roundtrip, "wl_display_roundtrip") && library.bind(marshal, "wl_proxy_marshal_flags")
               && library.bind(addListener, "wl_proxy_add_listener") && library.bind(destroy, "wl_proxy_destroy")
               && library.bind(version, "wl_proxy_get_version") && registryInterface;
    }
};

void registryGlobal(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool *>(data) = true;
}

void registryRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {registryGlobal, registryRemove};

} // namespace

std::optional<bool> compositorOffersDecorations()
{
    static RegistryClient wl;
    static const bool loaded = wl.load();
    if (!loaded)
        return std::nullopt;
    wl_display *display = wl.connect(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<bool> answer;
    auto *displayProxy = reinterpret_cast<wl_proxy *>(display);
    wl_proxy *registry = wl.marshal(displayProxy, WL_DISPLAY_GET_REGISTRY, wl.registryInterface,
                                    wl.version(displayProxy), 0, nullptr);
    if (registry) {
        bool offered = false;
        wl.addListener(registry, reinterpret_cast<void (**)(void)>(const_cast<wl_registry_listener *>(&kRegistryListener)),
                       &offered);
        // Every global is announced before the answer to the round trip.
        if (wl.roundtrip(display) >= 0)
            answer = offered;
        wl.destroy(registry);
    }
    wl.disconnect(display);
    return answer;
}

} // namespace sapienta
