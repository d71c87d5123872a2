#pragma once
// A library opened when it is first needed rather than linked, so that it
// costs start-up nothing: its entry points are looked up by name.

#include <dlfcn.h>

#include <type_traits>

namespace sapienta {

class LoadedLibrary {
public:
    explicit LoadedLibrary(const char *soname) : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    // Sets `function` to the entry point of that name; false where there is none.
    template <typename Function>
    bool bind(Function &function, const char *name) const
    {
        function = m_handle ? reinterpret_cast<std::remove_reference_t<Function>>(dlsym(m_handle, name)) : nullptr;
        return function != nullptr;
    }

    // A data symbol, such as a protocol's interface table; null where there is none.
    template <typename Data>
    const Data *data(const char *name) const
    {
        return m_handle ? static_cast<const Data *>(dlsym(m_handle, name)) : nullptr;
    }

    // Gives the library back (where nothing of it is kept).
    void close()
    {
        if (m_handle)
            dlclose(m_handle);
        m_handle = nullptr;
    }

private:
    void *m_handle;
};

} // namespace sapienta
