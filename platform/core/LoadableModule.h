// Parts of the program that the first screen does not need (e-mail and the libraries it pulls in) live in
// shared modules beside the program, mapped in at their first use instead of at every start.
#pragma once

#include <QString>

namespace kestrelon::platform {

class LoadableModule {
public:
    // The module <name>.so from the program's folder, else from the installed module folder beside it; loaded
    // once per
    // process and kept until the process ends. Throws Exception with the loader's reason when it cannot be
    // loaded.
    static LoadableModule& Get(const QString& name);

    // The module's function of that C name; throws Exception when the module has none.
    template <typename Function>
    Function* Entry(const char* symbol) const {
        return reinterpret_cast<Function*>(Symbol(symbol));
    }

    QString FileName() const { return fileName_; }

private:
    LoadableModule(void* handle, const QString& fileName) : handle_(handle), fileName_(fileName) {}
    void* Symbol(const char* symbol) const;

    void* handle_;
    QString fileName_;
};

}  // namespace kestrelon::platform
