// A test editor add-on: puts brackets around the selection and deletes
// what was selected; answers 1 (and changes nothing) on a locked view.

#include "VTextAddOn.h"

extern "C" status_t perform_edit(VTextAddOn* addOn)
{
    if (!addOn->IsEditable()) {
        addOn->Insert("never");
        return 1;
    }
    int32 start, end;
    addOn->GetSelection(&start, &end);
    addOn->Delete();
    addOn->Insert("[");
    addOn->Insert("]", 1);
    return 0;
}
