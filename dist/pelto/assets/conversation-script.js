// The demo conversation on the Pelto page.

export const script = [
  { from: "person", text: "Which boiler services in Leeds are overdue?" },
  {
    from: "pelto",
    text: "Seven, across five sites. The oldest is Kirkstall Road, due on 3 March. Crew B has the right certificates and two free mornings this week.",
  },
  { from: "person", text: "Plan them for crew B and tell the owners." },
  {
    from: "pelto",
    text: "Done: five visits on Tuesday and Thursday mornings, 38 minutes of driving in total. Owners get the times in their portal now and a reminder the day before.",
  },
];
