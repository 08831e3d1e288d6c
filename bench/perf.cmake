# The performance run (bench/run_perf.py): the tool's exchanges, a bare C
# sender as the reachable floor, and a tap that times the windowed program's
# start-up from inside (LD_PRELOAD).
add_executable(bench_exchange ${DIR}/bench_exchange.cpp)
target_link_libraries(bench_exchange PRIVATE korvel_core)

enable_language(C)
add_executable(bare_sender ${DIR}/bare_sender.c)
add_library(startup_tap SHARED ${DIR}/startup_tap.c)
target_link_libraries(startup_tap PRIVATE ${CMAKE_DL_LIBS})
# The project's warning set is for C++; the C programs take their own.
foreach(t bare_sender startup_tap)
  set_property(TARGET ${t} PROPERTY COMPILE_OPTIONS -Wall -Wextra -Werror)
endforeach()

add_executable(bench_monitor ${DIR}/bench_monitor.cpp)
target_link_libraries(bench_monitor PRIVATE korvel_gui)

add_executable(qt_floor ${DIR}/qt_floor.cpp)
target_link_libraries(qt_floor PRIVATE Qt6::Widgets)
