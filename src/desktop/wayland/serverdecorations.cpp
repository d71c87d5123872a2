/*
 * Asks the compositor, on a short-lived connection of its own, whether its registry announces a
 * decoration manager. The answer is true or false once the round trip succeeds, and nullopt when
 * the library, the connection, the registry or the round trip fails.
 */
#include "desktop/wayland/serverdecorations.h"

#include "desktop/wayland/clientcalls.h"

#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <cstring>

namespace sapienta {

namespace {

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
    static WaylandClientCalls wl;
    // LoadedLibrary closes its handle only in close(), so the bound pointers outlive this
    // temporary. The result, failure included, is kept for later calls.
    static const bool loaded = wl.bindFrom(LoadedLibrary(kWaylandClientLibrary));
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
        // Must come before the disconnect, and while `offered` is in scope, because the listener
        // holds its address.
        wl.destroy(registry);
    }
    wl.disconnect(display);
    return answer;
}

} // namespace sapienta
