#pragma once

// Internal to the engines: system libraries that only a few commands use, loaded when first needed.

#include <QString>

namespace trelk {

// A system library opened by its fixed name the first time a command needs it, so that what only
// text recognition and HEIC pictures use (Tesseract with its archive and network libraries, libheif
// with its codecs: about forty libraries) costs neither launch time nor memory until then. It is
// never closed: threads it started may outlive whatever used it.
class SystemLibrary {
public:
    // `soname`: the name the system's loader looks up, never a path from outside the program.
    explicit SystemLibrary(const char* soname);
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // Sets `function` to the library's function `name`, or to null when the library did not load
    // or lacks it (failure() then says why).
    template <typename Function>
    void resolve(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(symbol(name));
    }

    // Whether the library and every function asked for were found.
    bool isComplete() const { return m_failure.isEmpty(); }
    // The loader's reason for the first thing not found.
    const QString& failure() const { return m_failure; }

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    QString m_failure;
};

} // namespace trelk

// A table of a library's functions, listed as X(name) in a macro LIST: one member per function,
// named and typed as the library's header declares it, and their lookup in the table's constructor
// (from its SystemLibrary member `library`).
#define TRELK_LIBRARY_FUNCTION_MEMBERS(LIST) LIST(TRELK_LIBRARY_FUNCTION_MEMBER)
#define TRELK_RESOLVE_LIBRARY_FUNCTIONS(LIST) LIST(TRELK_RESOLVE_LIBRARY_FUNCTION)
#define TRELK_LIBRARY_FUNCTION_MEMBER(name) decltype(::name)* name = nullptr;
#define TRELK_RESOLVE_LIBRARY_FUNCTION(name) library.resolve(name, #name);
