// The public header as a strict C++ host includes it (-Wpedantic). The
// shared records must stay plain data that a C++ host may copy as bytes.
#include <ruraziz/ruraziz.h>
#include <ruraziz/host.h>

#include <type_traits>

template <typename... Records>
constexpr bool all_plain = ((std::is_standard_layout_v<Records> && std::is_trivially_copyable_v<Records>) && ...);

static_assert(all_plain<host_vector, memory_pool, like_request, where_clause, where_line,
                        where_node, print_context, print_destination, image_information,
                        registration_record, module_vector>,
              "shared records are plain data");
