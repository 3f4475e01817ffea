# Fixed-time signal program of the junction's controller 1 (60 s cycle).
# Times in seconds within the cycle; red-amber shows right before green,
# amber right after it.
cycle 60
offset 0
group 1 green 0 25 amber 3 redamber 1 mingreen 5 minred 0    # west and east
group 2 green 30 55 amber 3 redamber 1 mingreen 5 minred 0   # south and north
