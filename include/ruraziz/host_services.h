/*
 * The service list (host_services.def) expanded under one name prefix,
 * as declarations or as the rows of a host's service table. Every side
 * (the module's entries, the runtime, a test host) expands it, so no
 * side writes a service's signature again.
 *
 * Declarations: one function per service, named prefix + entry name.
 *
 *     #define RZ_HOST_SERVICE_PREFIX my_host_
 *     #include <ruraziz/host_services.h>      declares my_host_host_upcase, ...
 *
 * Rows: define RZ_HOST_SERVICE_ROW(vector, slot, function) as well; each
 * service then becomes RZ_HOST_SERVICE_ROW(its vector, its slot, its function).
 *
 * No include guard: each inclusion expands once and forgets its macros.
 * RZ_HOST_SERVICE_PREFIX may be empty (the module's own entries).
 */
#include <ruraziz/ruraziz.h>

#define RZ_SERVICE_PASTE_(prefix, name) prefix##name
#define RZ_SERVICE_PASTE(prefix, name) RZ_SERVICE_PASTE_(prefix, name)
#define RZ_SERVICE_NAME(name) RZ_SERVICE_PASTE(RZ_HOST_SERVICE_PREFIX, name)

#ifdef RZ_HOST_SERVICE_ROW
#define RZ_HOST_SERVICE(name, vector, slot, result, args) RZ_HOST_SERVICE_ROW(vector, slot, RZ_SERVICE_NAME(name))
#define RZ_HOST_SERVICE_NORETURN(name, vector, slot, args) RZ_HOST_SERVICE_ROW(vector, slot, RZ_SERVICE_NAME(name))
#include <ruraziz/host_services.def>
#else
#ifdef __cplusplus
#define RZ_SERVICE_NORETURN [[noreturn]]
extern "C" {
#else
#define RZ_SERVICE_NORETURN _Noreturn
#endif
#define RZ_HOST_SERVICE(name, vector, slot, result, args) result RZ_SERVICE_NAME(name) args;
#define RZ_HOST_SERVICE_NORETURN(name, vector, slot, args) RZ_SERVICE_NORETURN void RZ_SERVICE_NAME(name) args;
#include <ruraziz/host_services.def>
#ifdef __cplusplus
}
#endif
#undef RZ_SERVICE_NORETURN
#endif

#undef RZ_HOST_SERVICE
#undef RZ_HOST_SERVICE_NORETURN
#undef RZ_HOST_SERVICE_ROW
#undef RZ_HOST_SERVICE_PREFIX
#undef RZ_SERVICE_NAME
#undef RZ_SERVICE_PASTE
#undef RZ_SERVICE_PASTE_
