// A valid image without perform_edit: the host must skip it.
extern "C" int not_an_editor_add_on(void)
{
    return 1;
}
