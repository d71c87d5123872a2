#include "desktop/wayland/output.h"

#include "desktop/wayland/clientcalls.h"

#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace sapienta {

namespace {

// The calls every question takes, and the interfaces this one names.
struct WaylandClient : WaylandClientCalls {
    const wl_interface *outputInterface = nullptr;
    const wl_interface *compositorInterface = nullptr;
    const wl_interface *surfaceInterface = nullptr;

    bool load()
    {
        const LoadedLibrary library(kWaylandClientLibrary);
        outputInterface = library.data<wl_interface>("wl_output_interface");
        compositorInterface = library.data<wl_interface>("wl_compositor_interface");
        surfaceInterface = library.data<wl_interface>("wl_surface_interface");
        return bindFrom(library) && outputInterface && compositorInterface && surfaceInterface;
    }
};

// The part of xdg-shell (version 4) the question takes, written out here
// rather than generated: the generated tables name libwayland-client's own
// interfaces, which would link the library in. Objects passed in are not
// type-checked (no types), new ones are. Each interface stands before the
// tables that name it, so that every table is whole from the start.
const wl_interface *noTypes[] = {nullptr, nullptr, nullptr, nullptr};

// The requests by their number in each interface's list below.
constexpr std::uint32_t kDestroy = 0; // every interface's first
constexpr std::uint32_t kGetXdgSurface = 2; // xdg_wm_base
constexpr std::uint32_t kPong = 3; // xdg_wm_base
constexpr std::uint32_t kGetToplevel = 1; // xdg_surface
constexpr std::uint32_t kGetToplevelDecoration = 1; // zxdg_decoration_manager_v1

const wl_message kToplevelRequests[] = {{"destroy", "", noTypes}};
const wl_message kToplevelEvents[] = {
    {"configure", "iia", noTypes}, {"close", "", noTypes}, {"configure_bounds", "4ii", noTypes}};
const wl_interface kToplevel = {"xdg_toplevel", 4, 1, kToplevelRequests, 3, kToplevelEvents};

const wl_interface *xdgToplevelTypes[] = {&kToplevel}; // get_toplevel: new xdg_toplevel
const wl_message kXdgSurfaceRequests[] = {{"destroy", "", noTypes}, {"get_toplevel", "n", xdgToplevelTypes}};
const wl_message kXdgSurfaceEvents[] = {{"configure", "u", noTypes}};
const wl_interface kXdgSurface = {"xdg_surface", 4, 2, kXdgSurfaceRequests, 1, kXdgSurfaceEvents};

const wl_interface *xdgSurfaceTypes[] = {&kXdgSurface, nullptr}; // get_xdg_surface: new xdg_surface, wl_surface
const wl_message kWmBaseRequests[] = {
    {"destroy", "", noTypes}, {"create_positioner", "n", noTypes}, {"get_xdg_surface", "no", xdgSurfaceTypes},
    {"pong", "u", noTypes}};
const wl_message kWmBaseEvents[] = {{"ping", "u", noTypes}};
const wl_interface kWmBase = {"xdg_wm_base", 4, 4, kWmBaseRequests, 1, kWmBaseEvents};

// xdg-decoration, as Qt uses it: a compositor that draws the frame itself
// (KWin) leaves the frame out of the bounds it gives.
const wl_message kDecorationRequests[] = {{"destroy", "", noTypes}};
const wl_message kDecorationEvents[] = {{"configure", "u", noTypes}};
const wl_interface kDecoration = {"zxdg_toplevel_decoration_v1", 1, 1, kDecorationRequests, 1, kDecorationEvents};
const wl_interface *decorationTypes[] = {&kDecoration, nullptr}; // new decoration, xdg_toplevel
const wl_message kDecorationManagerRequests[] = {{"destroy", "", noTypes},
                                                 {"get_toplevel_decoration", "no", decorationTypes}};
const wl_interface kDecorationManager = {"zxdg_decoration_manager_v1", 1, 2, kDecorationManagerRequests, 0, nullptr};
struct DecorationListener {
    void (*configure)(void *, wl_proxy *, uint32_t);
};
const DecorationListener kDecorationListener = {[](void *, wl_proxy *, uint32_t) {}};

struct Bounds {
    int width = 0;
    int height = 0;
    bool configured = false;
};

struct ToplevelListener {
    void (*configure)(void *, wl_proxy *, int32_t, int32_t, wl_array *);
    void (*close)(void *, wl_proxy *);
    void (*configureBounds)(void *, wl_proxy *, int32_t, int32_t);
};
const ToplevelListener kToplevelListener = {
    [](void *data, wl_proxy *, int32_t, int32_t, wl_array *) { static_cast<Bounds *>(data)->configured = true; },
    [](void *, wl_proxy *) {},
    [](void *data, wl_proxy *, int32_t width, int32_t height) {
        auto *b = static_cast<Bounds *>(data);
        b->width = width;
        b->height = height;
    }};

struct XdgSurfaceListener {
    void (*configure)(void *, wl_proxy *, uint32_t);
};
const XdgSurfaceListener kXdgSurfaceListener = {[](void *, wl_proxy *, uint32_t) {}};

struct WmBaseListener {
    void (*ping)(void *, wl_proxy *, uint32_t);
};

struct Output {
    wl_proxy *proxy = nullptr;
    OutputSeen seen;
};

struct Session {
    const WaylandClient *wl = nullptr;
    wl_proxy *registry = nullptr;
    std::vector<Output *> outputs;
    wl_proxy *compositor = nullptr;
    wl_proxy *wmBase = nullptr;
    wl_proxy *decorations = nullptr;
};

const WmBaseListener kWmBaseListener = {[](void *data, wl_proxy *wmBase, uint32_t serial) {
    static_cast<Session *>(data)->wl->marshal(wmBase, kPong, nullptr, static_cast<Session *>(data)->wl->version(wmBase), 0,
                                              serial);
}};

template <typename Listener>
void listen(const WaylandClient &wl, wl_proxy *proxy, const Listener &listener, void *data)
{
    wl.addListener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener *>(&listener)), data);
}

void outputGeometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
                    const char *, int32_t)
{
    auto *o = static_cast<Output *>(data);
    o->seen.x = x;
    o->seen.y = y;
}

void outputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    auto *o = static_cast<Output *>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        o->seen.modeWidth = width;
        o->seen.modeHeight = height;
    }
}

void outputDone(void *, wl_output *) {}

void outputScale(void *data, wl_output *, int32_t factor)
{
    static_cast<Output *>(data)->seen.scale = factor > 0 ? factor : 1;
}

const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone, outputScale, nullptr, nullptr};

void registryGlobal(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
    auto *s = static_cast<Session *>(data);
    if (std::strcmp(interface, "wl_compositor") == 0 && !s->compositor) {
        s->compositor = s->wl->marshal(s->registry, WL_REGISTRY_BIND, s->wl->compositorInterface, 1, 0, name,
                                       s->wl->compositorInterface->name, 1u, nullptr);
        return;
    }
    // From version 4 on the compositor tells a toplevel how big it may be.
    if (std::strcmp(interface, "xdg_wm_base") == 0 && version >= 4 && !s->wmBase) {
        s->wmBase = s->wl->marshal(s->registry, WL_REGISTRY_BIND, &kWmBase, 4, 0, name, kWmBase.name, 4u, nullptr);
        if (s->wmBase)
            listen(*s->wl, s->wmBase, kWmBaseListener, s);
        return;
    }
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0 && !s->decorations) {
        s->decorations =
            s->wl->marshal(s->registry, WL_REGISTRY_BIND, &kDecorationManager, 1, 0, name, kDecorationManager.name, 1u, nullptr);
        return;
    }
    if (std::strcmp(interface, "wl_output") != 0)
        return;
    // Version 2: geometry, mode, done and scale, nothing newer.
    auto *output = new Output;
    output->proxy = s->wl->marshal(s->registry, WL_REGISTRY_BIND, s->wl->outputInterface, 2, 0, name,
                                   s->wl->outputInterface->name, 2u, nullptr);
    if (!output->proxy) {
        delete output;
        return;
    }
    listen(*s->wl, output->proxy, kOutputListener, output);
    s->outputs.push_back(output);
}

void registryRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {registryGlobal, registryRemove};

// The bounds the compositor gives a new toplevel: a surface with the role
// and no content, which is never shown, asked once and destroyed.
OutputRoom toplevelBounds(const WaylandClient &wl, wl_display *display, const Session &s)
{
    Bounds bounds;
    if (!s.compositor || !s.wmBase)
        return {};
    wl_proxy *surface = wl.marshal(s.compositor, WL_COMPOSITOR_CREATE_SURFACE, wl.surfaceInterface,
                                   wl.version(s.compositor), 0, nullptr);
    if (!surface)
        return {};
    wl_proxy *xdgSurface = wl.marshal(s.wmBase, kGetXdgSurface, &kXdgSurface, 4, 0, nullptr, surface);
    wl_proxy *toplevel = xdgSurface ? wl.marshal(xdgSurface, kGetToplevel, &kToplevel, 4, 0, nullptr) : nullptr;
    if (toplevel) {
        listen(wl, xdgSurface, kXdgSurfaceListener, nullptr);
        listen(wl, toplevel, kToplevelListener, &bounds);
        // The frame left to the compositor, as Qt leaves it.
        wl_proxy *decoration =
            s.decorations ? wl.marshal(s.decorations, kGetToplevelDecoration, &kDecoration, 1, 0, nullptr, toplevel)
                          : nullptr;
        if (decoration)
            listen(wl, decoration, kDecorationListener, nullptr);
        wl.marshal(surface, WL_SURFACE_COMMIT, nullptr, wl.version(surface), 0);
        // The first configure comes in answer to the commit; its bounds before it.
        for (int i = 0; i < 3 && !bounds.configured; ++i)
            if (wl.roundtrip(display) < 0)
                break;
        if (decoration)
            wl.marshal(decoration, kDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        wl.marshal(toplevel, kDestroy, nullptr, 4, WL_MARSHAL_FLAG_DESTROY);
    }
    if (xdgSurface)
        wl.marshal(xdgSurface, kDestroy, nullptr, 4, WL_MARSHAL_FLAG_DESTROY);
    // Not waited for: the connection ends next, which ends them all anyway.
    wl.marshal(surface, WL_SURFACE_DESTROY, nullptr, wl.version(surface), WL_MARSHAL_FLAG_DESTROY);
    return OutputRoom{bounds.width, bounds.height};
}

} // namespace

std::optional<OutputRoom> waylandOutputRoom(const OutputQuestion &question)
{
    static WaylandClient wl;
    static const bool loaded = wl.load();
    if (!loaded)
        return std::nullopt;
    wl_display *display = wl.connect(nullptr);
    if (!display)
        return std::nullopt;
    Session session;
    session.wl = &wl;
    auto *displayProxy = reinterpret_cast<wl_proxy *>(display);
    session.registry = wl.marshal(displayProxy, WL_DISPLAY_GET_REGISTRY, wl.registryInterface,
                                  wl.version(displayProxy), 0, nullptr);
    std::optional<OutputRoom> room;
    if (session.registry) {
        listen(wl, session.registry, kRegistryListener, &session);
        // The globals, then each output's events.
        if (wl.roundtrip(display) >= 0 && wl.roundtrip(display) >= 0) {
            std::vector<OutputSeen> seen;
            for (const Output *o : session.outputs)
                seen.push_back(o->seen);
            const OutputReading reading =
                readOutput(question, outputOfScreen(seen, question.screenX, question.screenY));
            // The bounds take a toplevel of its own, if never shown: asked
            // only where they could matter.
            room = roomWithin(question, reading, reading.asksBounds ? toplevelBounds(wl, display, session) : OutputRoom{});
        }
        for (Output *o : session.outputs) {
            wl.destroy(o->proxy);
            delete o;
        }
        if (session.wmBase)
            wl.marshal(session.wmBase, kDestroy, nullptr, 4, WL_MARSHAL_FLAG_DESTROY);
        if (session.decorations)
            wl.marshal(session.decorations, kDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        if (session.compositor)
            wl.destroy(session.compositor);
        wl.destroy(session.registry);
    }
    wl.disconnect(display);
    return room;
}

} // namespace sapienta
