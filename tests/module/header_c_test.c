/* The public headers as a C11 host includes them: every record, constant and
 * entry type, with the header's own layout checks. */
#include <ruraziz/ruraziz.h>
#include <ruraziz/host.h>

static const int slots_in_vector = RZ_SLOT_COUNT;
RZ_ASSERT(sizeof(like_request) == 0x48, "like_request as C sees it");
RZ_ASSERT(RZ_STATUS_ESCAPE_SEQUENCE < 0 && RZ_STATUS_ESCAPE_LENGTH < 0, "failure statuses are negative");

int header_c_test_slots(void) { return slots_in_vector; }
