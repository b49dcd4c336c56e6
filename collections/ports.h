// How the collections reach the hunt tree and the user interface without depending on
// them: the window program and the engine fill these in, the headless tool and the tests
// pass plain implementations or none.
#pragma once

#include <cstdint>
#include <string>

namespace glanoir {

// The hunt-tree node an item of a collection made from a hunt came from, as the
// collections see it: an opaque handle, which only the layer that made it (the hunt
// engine, whose nodes derive from it) turns back into its node.
class WebNode {
 protected:
  WebNode() = default;
  ~WebNode() = default;
};

// The hunt-tree node that shows an image of a collection made from a hunt.
class WebNodePort {
 public:
  virtual ~WebNodePort() = default;
  // The node's image now stands for the file at `path`: the node and every node below it
  // take `colour` (0x00BBGGRR), and `path` becomes the node's Url and the text of its label.
  virtual void ShowFiled(WebNode& node, uint32_t colour, const std::string& path) = 0;
};

// A progress bar of a long collection operation. Called on the thread that runs it.
class ProgressPort {
 public:
  virtual ~ProgressPort() = default;
  // Position back to 0 and the bar's new maximum.
  virtual void SetMaximum(int maximum) = 0;
  // Position grows by one; the user interface then processes its pending events.
  virtual void Advance() = 0;
  // The user asked to stop: operations that can end between two of their steps (a
  // collection's verification between two sets, its signatures between two items) do.
  [[nodiscard]] virtual bool StopRequested() const { return false; }
};

}  // namespace glanoir
