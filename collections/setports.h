// What the set operations need from the set browser windows and the message boxes without
// depending on them: the windows implement these, the headless tool and the tests pass
// plain implementations or none. UI thread.
#pragma once

#include <string>
#include <vector>

namespace glanoir {

class TSerie;
class TSerieItem;

// What a set browser window shows: one image per set, or the images of one set.
enum class SetWindowMode { kWholeSets, kImages };

// One set browser window, as the operations that take files dropped on it see it.
class SetWindowPort {
 public:
  virtual ~SetWindowPort() = default;
  // The items of the images that are chosen or show the window's current item, in the
  // order of the window's images.
  [[nodiscard]] virtual std::vector<TSerieItem*> ChosenItems() const = 0;
  // Writes the index of the collection the window shows.
  virtual void SaveCollection() = 0;
  // The window shows `set` (again).
  virtual void ShowSet(TSerie& set) = 0;
};

// A modal message box with the error icon.
class MessageBoxPort {
 public:
  virtual ~MessageBoxPort() = default;
  virtual void ShowError(const std::string& text, const std::string& caption) = 0;
};

// Told when a set was merged away or deleted; `replacement` is where its images went, or
// null. The set is still alive during the call and destroyed right after it.
class SetReplacedObserver {
 public:
  virtual ~SetReplacedObserver() = default;
  virtual void SetReplaced(TSerie& set, TSerie* replacement) = 0;
};

}  // namespace glanoir
