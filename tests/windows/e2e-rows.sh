# The end-to-end table of scripts/test-windows: one row per command, run by
# the Linux korvel-cli and by korvel-cli.exe under Wine, each against a fresh
# korvel-sim registered as com3. Form: row NAME SIM-OPTIONS -- CLI-ARGUMENTS.
# @DIR@ is the row's folder as the program sees it; --port com3 (except for
# find, which searches the port list), --folder and --record are added.
row enq -- enq
row identify -- identify
row status -- status
row clock -- clock
row read -- read --speed 9600
row find -- find
row header -- header --bold 1 --center 1,2 "SKLEP" "ul. Długa 5" "Łódź"
row vat -- vat 23 8 5 0 zw nak nak
row report-daily -- report daily
row receipt-test -- receipt-test
row sendfile -- sendfile @DIR@/sekwencja.bin
row fiscalize -- fiscalize --pod @DIR@/firma.pod --yes
