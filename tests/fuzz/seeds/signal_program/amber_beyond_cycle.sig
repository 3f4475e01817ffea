cycle 60
group 1 green 0 25 amber 70
