#pragma once
// The registry of the program's windows and data modules. Each is added with its global
// reference; createAll() creates them in the order they were added, once each, storing every
// instance in its global reference before its construction begins, so a creation handler can
// already reach its own module through that reference. The first module that is a window (not
// a data module) becomes the main window. The registry owns the modules and frees them, last
// first, when it is destroyed.

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace app {

class ModuleRegistry {
  public:
    ModuleRegistry() = default;
    ModuleRegistry(const ModuleRegistry&) = delete;
    ModuleRegistry& operator=(const ModuleRegistry&) = delete;
    ~ModuleRegistry() { destroyAll(); }

    // Registers T, reached through ref; creates nothing yet. T is default-constructible and
    // derives from QObject (a data module) or QWidget (a window).
    template <class T>
    void add(T*& ref) {
        static_assert(std::is_base_of_v<QObject, T>, "a module is a QObject");
        Entry e;
        e.isWindow = std::is_base_of_v<QWidget, T>;
        e.create = [&ref]() -> QObject* {
            // The reference holds the instance before its constructor runs.
            void* memory = ::operator new(sizeof(T));
            ref = static_cast<T*>(memory);
            try {
                new (memory) T();
            } catch (...) {
                ref = nullptr;
                ::operator delete(memory);
                throw;
            }
            return ref;
        };
        e.destroy = [&ref] {
            T* instance = ref;
            ref = nullptr;
            delete instance;
        };
        entries_.push_back(std::move(e));
    }

    int size() const { return static_cast<int>(entries_.size()); }

    // Creates every registered module in order; a module that exists already is not created
    // again. An error of a constructor leaves here, the modules made before it staying.
    void createAll() {
        for (Entry& e : entries_) {
            if (e.instance) continue;
            e.instance = e.create();
            if (e.isWindow && !mainWindow_) mainWindow_ = static_cast<QWidget*>(e.instance);
        }
    }

    // The modules created so far, in the order of creation.
    std::vector<QObject*> modules() const {
        std::vector<QObject*> out;
        for (const Entry& e : entries_)
            if (e.instance) out.push_back(e.instance);
        return out;
    }

    // The first window among the modules; null before createAll() or when there is none.
    QWidget* mainWindow() const { return mainWindow_; }

    // Frees the modules, the last created first, and empties their references.
    void destroyAll() {
        mainWindow_ = nullptr;
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (!it->instance) continue;
            it->instance = nullptr;
            it->destroy();
        }
    }

  private:
    struct Entry {
        std::function<QObject*()> create;
        std::function<void()> destroy;
        bool isWindow = false;
        QObject* instance = nullptr;
    };
    std::vector<Entry> entries_;
    QWidget* mainWindow_ = nullptr;
};

}  // namespace app
