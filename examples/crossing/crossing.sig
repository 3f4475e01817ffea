# Fixed-time program of the signalised pedestrian crossing (60 s cycle).
# The street (group 1) is green from 0 to 35 s; the pedestrians (group 2)
# get their green from 42 to 54 s only when the push button (detector 1)
# was pressed before it began. 4 s after the street's amber and 6 s before
# its red-amber keep the crossing clear between the two.
cycle 60
offset 0
group 1 green 0 35 amber 3 redamber 1 mingreen 5   # the street
group 2 green 42 54 mingreen 5 call 1               # pedestrians, on request
