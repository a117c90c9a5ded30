// A call of a function that the caller owns and keeps alive: an object and
// the one function that calls it, two words, no allocation, no copy of the
// callable. The search asks for names a few times per name and once per
// match: through std::function each ask also paid its emptiness check and
// its wrapper. A temporary callable cannot be taken, so a reference never
// outlives what it refers to by accident.
#ifndef KALVERO_SELECTION_FUNCTION_REF_H
#define KALVERO_SELECTION_FUNCTION_REF_H

#include <type_traits>
#include <utility>

namespace selection {

template <typename Signature>
class FunctionRef;

template <typename Result, typename... Arguments>
class FunctionRef<Result(Arguments...)> {
 public:
  // Implicit, so that a callable is passed where a reference is asked for.
  template <typename Callable,
            typename = std::enable_if_t<!std::is_same<std::remove_cv_t<Callable>, FunctionRef>::value>>
  FunctionRef(Callable& callable)
      : object_(const_cast<void*>(static_cast<const void*>(&callable))), call_(&call_object<Callable>) {}
  template <typename Callable, typename = std::enable_if_t<!std::is_same<
                                   std::remove_cv_t<std::remove_reference_t<Callable>>, FunctionRef>::value>>
  FunctionRef(Callable&&) = delete;  // a temporary would be gone before the call

  Result operator()(Arguments... arguments) const {
    return call_(object_, std::forward<Arguments>(arguments)...);
  }

 private:
  template <typename Callable>
  static Result call_object(void* object, Arguments... arguments) {
    return (*static_cast<Callable*>(object))(std::forward<Arguments>(arguments)...);
  }

  void* object_;
  Result (*call_)(void*, Arguments...);
};

}  // namespace selection

#endif  // KALVERO_SELECTION_FUNCTION_REF_H
