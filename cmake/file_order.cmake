# qz_sort_by_file_name(<list>): the paths in <list>, sorted by their file
# names alone. The DOS programs lay out their code in the order of their
# objects, so this keeps a source's place in a program whatever room of
# its folder it lives in.
function(qz_sort_by_file_name list)
  set(keyed)
  foreach(path IN LISTS ${list})
    get_filename_component(name ${path} NAME)
    list(APPEND keyed "${name}|${path}")
  endforeach()
  list(SORT keyed)
  list(TRANSFORM keyed REPLACE "^[^|]*\\|" "")
  set(${list} ${keyed} PARENT_SCOPE)
endfunction()
